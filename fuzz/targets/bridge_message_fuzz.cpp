// What a page posts over the bridge: the message read into a call, its command name split, and
// the calling document's URL classified.
#include "access/bridge_message.h"
#include "access/command_name.h"
#include "access/origin.h"
#include "support.h"

using namespace zarvo::access;
using namespace zarvo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = text_of(data, size);
  const auto decoded = decode_call(text);
  if (decoded) {
    require(size <= kMaxMessageBytes, "a message over the limit is never read");
  }
  if (decoded && decoded->call) {
    const BridgeCall& call = *decoded->call;
    require(call.args.is_object() && call.options.is_object(),
            "a decoded call has object arguments and options");
    const CommandName name = parse_command_name(call.cmd);
    if (name.kind == CommandName::Kind::kService) {
      require(call.cmd.starts_with(std::string(kServicePrefix) + name.service),
              "the service name follows the prefix");
      require(name.service.find('|') == std::string::npos &&
                  name.command.find('|') == std::string::npos,
              "service and command names hold no separator");
    } else {
      require(!call.cmd.starts_with(kServicePrefix), "only names with the prefix name services");
    }
  }
  // The same bytes as a document URL: only the local origin's own URLs are local.
  const LocalOriginRule rule = local_origin_rule("zarvo://localhost");
  if (classify_origin(text, rule) == Origin::kLocal) {
    require(text.size() >= 8, "a local URL names the local scheme and host");
  }
  return 0;
}
