/*
 * Turns the text a page posted into an address and a call, in stages that each rely on the one
 * before. Size and nesting are checked on the raw bytes, then the text is parsed and the key
 * looked up; a failure up to there is kUnreadable and yields no DecodedMessage. Once the key is
 * known, a bad id, command name or field becomes a kInvalidCall error stored inside the
 * DecodedMessage, so the caller still holds the address to answer to.
 */
#include "access/bridge_message.h"

#include <algorithm>
#include <utility>

namespace zarvo::access {
namespace {

// Nesting depth of the JSON text, counted outside strings; stops early once above the limit.
std::size_t nesting_depth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      // The character after a backslash is skipped, so in "a\"[" the inner quote does not end the
      // string and the bracket is not counted.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) {
        return deepest;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth > 0 test keeps a stray closing bracket from wrapping the unsigned counter.
      // Bracket kinds are not paired here; the parser rejects a mismatch.
      --depth;
    }
  }
  return deepest;
}

AccessError unreadable(std::string message) {
  return {AccessError::Kind::kUnreadable, std::move(message)};
}

AccessError invalid(std::string message) {
  return {AccessError::Kind::kInvalidCall, "invalid bridge call: " + std::move(message)};
}

// The id of a call, none when the page sent none.
std::expected<std::optional<std::uint64_t>, AccessError> read_id(const nlohmann::json& value) {
  const auto id = value.find("id");
  if (id == value.end() || id->is_null()) {
    return std::nullopt;
  }
  // The type test comes first, since get() would throw on a text. -1, 1.5 and "7" all fail it.
  if (!id->is_number_unsigned() || id->get<std::uint64_t>() > kMaxCallId) {
    return std::unexpected(invalid("the id must be a whole number"));
  }
  return id->get<std::uint64_t>();
}

std::expected<BridgeCall, AccessError> read_call(nlohmann::json& value) {
  // Both fields start as {}, so skipping a missing or null one below leaves an empty object.
  BridgeCall call{{}, nlohmann::json::object(), nlohmann::json::object()};
  const auto cmd = value.find("cmd");
  if (cmd == value.end() || !cmd->is_string()) {
    return std::unexpected(invalid("the command name must be a text"));
  }
  call.cmd = cmd->get<std::string>();
  for (auto [field, target] :
       {std::pair{"args", &call.args}, std::pair{"options", &call.options}}) {
    const auto it = value.find(field);
    if (it == value.end() || it->is_null()) {
      continue;
    }
    if (!it->is_object()) {
      return std::unexpected(invalid(std::string(field) + " must be an object"));
    }
    *target = std::move(*it);
  }
  return call;
}

}  // namespace

std::expected<DecodedMessage, AccessError> decode_call(std::string_view body) {
  if (body.size() > kMaxMessageBytes) {
    return std::unexpected(
        unreadable("the message is larger than " + std::to_string(kMaxMessageBytes) + " bytes"));
  }
  if (nesting_depth(body, kMaxMessageDepth) > kMaxMessageDepth) {
    return std::unexpected(
        unreadable("the message nests deeper than " + std::to_string(kMaxMessageDepth)));
  }
  // Malformed text gives a discarded value instead of an exception.
  nlohmann::json value = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || !value.is_object()) {
    return std::unexpected(unreadable("the message is not a JSON object"));
  }
  const auto key = value.find("key");
  if (key == value.end() || !key->is_string()) {
    return std::unexpected(unreadable("the message carries no bridge key"));
  }
  DecodedMessage decoded{CallAddress{key->get<std::string>(), std::nullopt}, BridgeCall{}};
  // The id first: even an invalid call is answered under it.
  auto id = read_id(value);
  if (!id) {
    decoded.call = std::unexpected(std::move(id).error());
    return decoded;
  }
  decoded.address.id = *id;
  // Last, because read_call moves args and options out of the parsed value.
  decoded.call = read_call(value);
  return decoded;
}

}  // namespace zarvo::access
