#pragma once

// What passes between pages and the native side over the bridge transport.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace zarvo::shell {

class AppHandle;

// The longest message, in bytes, that the bridge reads; longer ones are dropped unread. A
// transport may cut a longer message short on its way, as long as what it hands on is still
// longer than this.
inline constexpr std::size_t kMaxBridgeMessageBytes = 1024 * 1024;

// One message that a page posted to the native side over the bridge transport.
struct BridgeMessage {
  std::string window_label;
  std::string webview_label;
  std::string document_url;  // the URL of the calling document
  std::string body;          // the message as the page sent it (JSON text)
};

// The answer to a bridge call: resolve with a value or reject with an error value.
using BridgeResult = std::expected<nlohmann::json, nlohmann::json>;

// Sends the one answer to a call. Dropping it unanswered leaves the page's promise pending.
using BridgeReply = std::function<void(BridgeResult)>;

// Carries an answer envelope (see answer_envelope) back to the page that made the call, from any
// thread. Dropping it unused leaves the call unanswered.
using EnvelopeSender = std::function<void(std::string envelope)>;

// Handles bridge messages on the main thread, each with the application it arrived in. The
// envelope may be sent later, from any thread.
using BridgeHandler =
    std::function<void(const AppHandle& app, const BridgeMessage&, EnvelopeSender)>;

// The text the page's bridge reads an answer from, the same on every transport:
// {"id":ID,"ok":VALUE} or {"id":ID,"err":VALUE}, without "id" when the call carried none. Text
// that is not UTF-8 is replaced, never refused.
[[nodiscard]] std::string answer_envelope(const BridgeResult& result,
                                          std::optional<std::uint64_t> id);

}  // namespace zarvo::shell
