#pragma once

// A native service as the shell runs it: its commands, its page script, its settings check.

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <map>
#include <string>

#include "config/app_config.h"
#include "config/config_error.h"
#include "shell/page_messages.h"

namespace zarvo::shell {

class AppHandle;

// Who is calling a native command.
struct CommandCaller {
  std::string window_label;
  std::string webview_label;
  std::string document_url;
};

// A native command of a service: arguments in, exactly one reply out (possibly later).
using CommandHandler = std::function<void(const AppHandle& app, const CommandCaller& caller,
                                          const nlohmann::json& args, BridgeReply reply)>;

// Runs while the application is built: checks that the service can start with the plug-in
// settings, or gives the reason it cannot. A service reads its settings, typed, from the
// configuration through the application's handle.
using ServiceSetup =
    std::function<std::expected<void, config::ConfigError>(const config::PluginSettings&)>;

// A native service: its name, the script it places into every page, its commands and the check
// of its settings.
struct ServiceRegistration {
  std::string name;
  std::string page_script;
  std::map<std::string, CommandHandler, std::less<>> commands;
  ServiceSetup setup;  // optional
};

}  // namespace zarvo::shell
