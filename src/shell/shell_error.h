#pragma once

// The shell's one error type.

#include <string>
#include <utility>

namespace zarvo::shell {

// A failure of the window shell. The code decides what to do by the kind alone; the message is
// what start-up reports.
class ShellError {
 public:
  enum class Kind {
    kPluginSettings,   // a service could not read its settings
    kWindowCreation,   // a window or its web view could not be made
    kDataFolder,       // the web view's data folder could not be created
    kInvalidProxyUrl,  // proxyUrl names an unsupported scheme
    kThread,           // a thread could not be started
  };

  ShellError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

  friend bool operator==(const ShellError&, const ShellError&) = default;

 private:
  Kind kind_;
  std::string message_;
};

}  // namespace zarvo::shell
