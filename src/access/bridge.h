#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/bridge_message.h"
#include "access/channels.h"
#include "access/grant_table.h"
#include "access/origin.h"
#include "shell/app.h"
#include "shell/page_messages.h"
#include "shell/service.h"

namespace zarvo::access {

// The global under which every page finds the bridge; the page scripts use the same name.
inline constexpr std::string_view kBridgeGlobal = "__zarvoBridge";

// The bridge's own command that hands a page the values queued on a channel. It needs no grant.
inline constexpr std::string_view kFetchChannelCommand = "plugin:__bridge|fetch_channel_data";

// Receives the diagnostic lines of the bridge, without a line break.
using DiagnosticSink = std::function<void(std::string_view line)>;

// The native side of the page bridge: checks each call's origin and key, asks the gate, and
// hands admitted calls to the registered services. Runs on the main thread.
class Bridge : public std::enable_shared_from_this<Bridge> {
 public:
  // Takes a copy of the services' command tables; register every service first.
  Bridge(std::string key, const std::vector<shell::ServiceRegistration>& services,
         LocalOriginRule local = platform_local_origin());

  // Connects the bridge to the running application and its grant table. Until then, and after
  // detach(), every message is dropped.
  void attach(shell::AppHandle app, const GrantTable& grants);
  void detach();

  // Where the diagnostic lines go (the program writes them to standard error); without a sink
  // they are dropped.
  void set_diagnostics(DiagnosticSink sink);

  // A handler for the shell that keeps this bridge alive.
  shell::BridgeHandler handler();

  // Answers through `send` with the answer's envelope; a dropped message is never answered.
  void handle(const shell::BridgeMessage& message, shell::EnvelopeSender send);

  ChannelTable& channels() { return channels_; }

 private:
  using Commands = std::map<std::string, shell::CommandHandler, std::less<>>;

  void diagnose(std::string_view line) const;
  bool key_matches(std::string_view key) const;
  void dispatch(const BridgeCall& call, const CommandName& name,
                const shell::BridgeMessage& message, shell::BridgeReply reply);

  std::string key_;
  std::map<std::string, Commands, std::less<>> services_;
  LocalOriginRule local_;
  std::optional<shell::AppHandle> app_;
  const GrantTable* grants_ = nullptr;
  ChannelTable channels_;
  DiagnosticSink diagnostics_;
};

// The text a page's promise rejects with when the gate refuses a call.
std::string not_allowed_text(std::string_view full_name);

// The answer that rejects a page's promise with a text, as every refusal and failure does.
[[nodiscard]] shell::BridgeResult rejection(std::string text);

}  // namespace zarvo::access
