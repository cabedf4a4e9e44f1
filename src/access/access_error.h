#pragma once

// The access layer's one error type.

#include <string>
#include <utility>

namespace zarvo::access {

// Why a page's message or call came to nothing. The code decides what to do by the kind alone;
// the message is what the diagnostic line or the page's rejection says.
class AccessError {
 public:
  enum class Kind {
    kUnreadable,   // too large, too deep, not JSON, not an object or without a text key: dropped
    kInvalidCall,  // carries a key, but the rest is not a call: answered once the key matches
    kArguments,    // a command's arguments are not what it takes
    kNoChannel,    // the channel asked for is not open
    kNotOpened,    // the desktop did not open an address
  };

  AccessError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

  friend bool operator==(const AccessError&, const AccessError&) = default;

 private:
  Kind kind_;
  std::string message_;
};

}  // namespace zarvo::access
