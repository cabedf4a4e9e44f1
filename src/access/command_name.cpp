/*
 * Splits a command name by position alone, without judging the parts: "plugin:fs|read|x" gives
 * service "fs" and command "read", and the rest is dropped.
 */
#include "access/command_name.h"

namespace zarvo::access {

CommandName parse_command_name(std::string_view full_name) {
  if (!full_name.starts_with(kServicePrefix)) {
    return CommandName{};
  }
  std::string_view rest = full_name.substr(kServicePrefix.size());
  CommandName name{CommandName::Kind::kService, {}, {}};
  const std::size_t bar = rest.find('|');
  // Without a bar, the npos length takes all the remaining text as the service.
  name.service = rest.substr(0, bar);
  if (bar != std::string_view::npos) {
    rest.remove_prefix(bar + 1);
    name.command = rest.substr(0, rest.find('|'));
  }
  return name;
}

}  // namespace zarvo::access
