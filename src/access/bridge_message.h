#pragma once

// A page's bridge message read into a call, within the limits of what a page may post.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/page_messages.h"

// The text a page posts over the bridge, read into a call. Every byte of it comes from the page.
namespace zarvo::access {

// Limits on what a page may post: larger or deeper messages are dropped unread.
inline constexpr std::size_t kMaxMessageBytes = shell::kMaxBridgeMessageBytes;
inline constexpr std::size_t kMaxMessageDepth = 64;

// The largest call id a page's number keeps exactly.
inline constexpr std::uint64_t kMaxCallId = (std::uint64_t{1} << 53) - 1;

// One call as the page's bridge posts it: {"key", "cmd", "args", "options", "id"}.
struct BridgeCall {
  std::string key;
  std::optional<std::uint64_t> id;  // names the answer where the transport does not
  std::string cmd;
  nlohmann::json args;     // an object; {} when the page sent none
  nlohmann::json options;  // an object; {} when the page sent none
};

// Why a message is not a call. An invalid call still names the key it is checked by and the id
// it is answered under.
class DecodeError {
 public:
  enum class Kind {
    kUnreadable,  // too large, too deep, not JSON, not an object or without a text key: dropped
    kInvalid,     // carries a key, but the rest is not a call: answered once the key matches
  };

  static DecodeError unreadable(std::string message) {
    return DecodeError(Kind::kUnreadable, std::move(message), {}, std::nullopt);
  }
  static DecodeError invalid(std::string message, std::string key,
                             std::optional<std::uint64_t> id) {
    return DecodeError(Kind::kInvalid, std::move(message), std::move(key), id);
  }

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  const std::string& key() const { return key_; }                 // empty when unreadable
  const std::optional<std::uint64_t>& id() const { return id_; }  // none when unreadable

 private:
  DecodeError(Kind kind, std::string message, std::string key, std::optional<std::uint64_t> id)
      : kind_(kind), message_(std::move(message)), key_(std::move(key)), id_(id) {}

  Kind kind_;
  std::string message_;
  std::string key_;
  std::optional<std::uint64_t> id_;
};

[[nodiscard]] std::expected<BridgeCall, DecodeError> decode_call(std::string_view body);

}  // namespace zarvo::access
