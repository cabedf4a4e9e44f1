#pragma once

// The two kinds of command a page may call, told apart by the command's name.

#include <string>
#include <string_view>

namespace zarvo::access {

// "plugin:" + service + "|" + command names a command of a native service; any other name is an
// application command.
inline constexpr std::string_view kServicePrefix = "plugin:";

struct CommandName {
  enum class Kind { kService, kApplication };
  Kind kind = Kind::kApplication;
  std::string service;  // service commands only
  std::string command;  // service commands only; empty when the name has no "|"

  friend bool operator==(const CommandName&, const CommandName&) = default;
};

// The service is the text after the prefix up to the first "|"; the command is the text after
// that "|" up to the next "|" or the end.
[[nodiscard]] CommandName parse_command_name(std::string_view full_name);

}  // namespace zarvo::access
