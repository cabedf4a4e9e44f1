#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

// The text a page posts over the bridge, read into a call. Every byte of it comes from the page.
namespace zarvo::access {

// Limits on what a page may post: larger or deeper messages are dropped unread.
inline constexpr std::size_t kMaxMessageBytes = 1024 * 1024;
inline constexpr std::size_t kMaxMessageDepth = 64;

// One call as the page's bridge posts it: {"key", "cmd", "args", "options"}.
struct BridgeCall {
  std::string key;
  std::string cmd;
  nlohmann::json args;     // an object; {} when the page sent none
  nlohmann::json options;  // an object; {} when the page sent none
};

// Why a message is not a call.
struct DecodeError {
  enum class Kind {
    kUnreadable,  // too large, too deep, not JSON, not an object or without a text key: dropped
    kInvalid,     // carries a key, but the rest is not a call: answered once the key matches
  };
  Kind kind;
  std::string message;
  std::string key;  // for kInvalid
};

[[nodiscard]] std::expected<BridgeCall, DecodeError> decode_call(std::string_view body);

}  // namespace zarvo::access
