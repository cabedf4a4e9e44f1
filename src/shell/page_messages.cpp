/*
 * Puts a call's outcome into a JSON object and serialises it compactly; the replace handler keeps
 * dump from throwing on invalid UTF-8.
 */
#include "shell/page_messages.h"

namespace zarvo::shell {

std::string answer_envelope(const BridgeResult& result, std::optional<std::uint64_t> id) {
  nlohmann::json envelope = nlohmann::json::object();
  if (id) {
    envelope["id"] = *id;
  }
  if (result) {
    envelope["ok"] = *result;
  } else {
    envelope["err"] = result.error();
  }
  return envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace zarvo::shell
