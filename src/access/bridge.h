#pragma once

// The native end of the page bridge: the gate every call from a page passes through.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "access/bridge_message.h"
#include "access/channels.h"
#include "access/grant_table.h"
#include "access/origin.h"
#include "shell/application.h"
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
// hands admitted calls to the registered services. Made once, with everything it checks against;
// the shell hands it each message with the application it arrived in. Runs on the main thread.
class Bridge {
 public:
  // Takes a copy of the services' command tables, so register every service first. Calls from
  // documents on `local` count as local. Diagnostic lines go to `diagnostics` (the program
  // writes them to standard error); without a sink they are dropped.
  Bridge(std::string key, const std::vector<shell::ServiceRegistration>& services,
         GrantTable grants, LocalOriginRule local, DiagnosticSink diagnostics = {});

  // Answers through `send` with the answer's envelope; a dropped message is never answered.
  void handle(const shell::AppHandle& app, const shell::BridgeMessage& message,
              shell::EnvelopeSender send);

  ChannelTable& channels() { return channels_; }

 private:
  using Commands = std::map<std::string, shell::CommandHandler, std::less<>>;

  void diagnose(std::string_view line) const;
  bool key_matches(std::string_view key) const;
  void dispatch(const shell::AppHandle& app, const BridgeCall& call, const CommandName& name,
                const shell::BridgeMessage& message, shell::BridgeReply reply);

  std::string key_;
  std::map<std::string, Commands, std::less<>> services_;
  GrantTable grants_;
  LocalOriginRule local_;
  ChannelTable channels_;
  DiagnosticSink diagnostics_;
};

// The text a page's promise rejects with when the gate refuses a call.
std::string not_allowed_text(std::string_view full_name);

// The answer that rejects a page's promise with a text, as every refusal and failure does.
[[nodiscard]] shell::BridgeResult rejection(std::string text);

}  // namespace zarvo::access
