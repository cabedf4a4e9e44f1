#pragma once

// The one shape of every module's error type: a kind and the text that goes with it.

#include <string>
#include <utility>

namespace zarvo::base {

// A failure of a module whose kinds are `KindT`. The code decides what to do by the kind alone;
// the message is for people. Each module names its own: `using ConfigError = Error<...>`, or a
// class of its own on top when it has builders of its texts.
template <typename KindT>
class Error {
 public:
  using Kind = KindT;

  Error(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  Kind kind_;
  std::string message_;
};

}  // namespace zarvo::base
