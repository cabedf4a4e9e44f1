#pragma once

// A page's bridge message read into a call, within the limits of what a page may post.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "access/access_error.h"
#include "shell/page_messages.h"

// The text a page posts over the bridge, read into a call. Every byte of it comes from the page.
namespace zarvo::access {

// Limits on what a page may post: larger or deeper messages are dropped unread.
inline constexpr std::size_t kMaxMessageBytes = shell::kMaxBridgeMessageBytes;
inline constexpr std::size_t kMaxMessageDepth = 64;

// The largest call id a page's number keeps exactly.
inline constexpr std::uint64_t kMaxCallId = (std::uint64_t{1} << 53) - 1;

// Where the answer to a message goes: the key it is checked by and the id that names the answer
// where the transport does not. A readable message has an address even when it is no call, so
// that an invalid call is still answered.
struct CallAddress {
  std::string key;
  std::optional<std::uint64_t> id;
};

// One call as the page's bridge posts it: {"key", "cmd", "args", "options", "id"}, its address
// apart.
struct BridgeCall {
  std::string cmd;
  nlohmann::json args;     // an object; {} when the page sent none
  nlohmann::json options;  // an object; {} when the page sent none
};

// A readable message: its address, and the call or why it is not one (kInvalidCall).
struct DecodedMessage {
  CallAddress address;
  std::expected<BridgeCall, AccessError> call;
};

// Reads a message; an unreadable one (kUnreadable) is dropped unanswered.
[[nodiscard]] std::expected<DecodedMessage, AccessError> decode_call(std::string_view body);

}  // namespace zarvo::access
