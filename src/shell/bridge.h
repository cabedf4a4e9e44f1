#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <string>

namespace zarvo::shell {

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

// Handles bridge messages on the main thread. The reply may be called later, from any thread.
using BridgeHandler = std::function<void(const BridgeMessage&, BridgeReply)>;

}  // namespace zarvo::shell
