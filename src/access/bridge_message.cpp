#include "access/bridge_message.h"

#include <algorithm>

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
      --depth;
    }
  }
  return deepest;
}

}  // namespace

std::expected<BridgeCall, DecodeError> decode_call(std::string_view body) {
  const auto unreadable = [](std::string message) {
    return std::unexpected(DecodeError::unreadable(std::move(message)));
  };
  if (body.size() > kMaxMessageBytes) {
    return unreadable("the message is larger than " + std::to_string(kMaxMessageBytes) + " bytes");
  }
  if (nesting_depth(body, kMaxMessageDepth) > kMaxMessageDepth) {
    return unreadable("the message nests deeper than " + std::to_string(kMaxMessageDepth));
  }
  nlohmann::json value = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || !value.is_object()) {
    return unreadable("the message is not a JSON object");
  }
  const auto key = value.find("key");
  if (key == value.end() || !key->is_string()) {
    return unreadable("the message carries no bridge key");
  }
  BridgeCall call{key->get<std::string>(),
                  std::nullopt,
                  {},
                  nlohmann::json::object(),
                  nlohmann::json::object()};
  const auto invalid = [&call](std::string message) {
    return std::unexpected(DecodeError::invalid(std::move(message), call.key, call.id));
  };
  // The id first: even an invalid call is answered under it.
  if (const auto id = value.find("id"); id != value.end() && !id->is_null()) {
    if (!id->is_number_unsigned() || id->get<std::uint64_t>() > kMaxCallId) {
      return invalid("invalid bridge call: the id must be a whole number");
    }
    call.id = id->get<std::uint64_t>();
  }
  const auto cmd = value.find("cmd");
  if (cmd == value.end() || !cmd->is_string()) {
    return invalid("invalid bridge call: the command name must be a text");
  }
  call.cmd = cmd->get<std::string>();
  for (auto [field, target] :
       {std::pair{"args", &call.args}, std::pair{"options", &call.options}}) {
    const auto it = value.find(field);
    if (it == value.end() || it->is_null()) {
      continue;
    }
    if (!it->is_object()) {
      return invalid(std::string("invalid bridge call: ") + field + " must be an object");
    }
    *target = std::move(*it);
  }
  return call;
}

}  // namespace zarvo::access
