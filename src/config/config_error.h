#pragma once

// The configuration's one error type.

#include <string>
#include <utility>

namespace zarvo::config {

// A setting that cannot be used as written. The code decides what to do by the kind alone; the
// message is the reason, for people.
class ConfigError {
 public:
  enum class Kind {
    kUrl,               // not an absolute URL
    kSetting,           // a setting is missing, of the wrong type, doubled or of no known value
    kInsecureEndpoint,  // an updater endpoint without https while the switch for it is off
  };

  ConfigError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

  friend bool operator==(const ConfigError&, const ConfigError&) = default;

 private:
  Kind kind_;
  std::string message_;
};

}  // namespace zarvo::config
