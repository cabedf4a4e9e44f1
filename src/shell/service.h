#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>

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

// Starts a service while the application is built. Gets the service's plug-in settings (a null
// value when the configuration has none) and returns the service's state, or the reason it
// cannot start.
using ServiceSetup =
    std::function<std::expected<std::shared_ptr<void>, std::string>(const nlohmann::json&)>;

// A native service: its name, the script it places into every page, its commands and its state.
struct ServiceRegistration {
  std::string name;
  std::string page_script;
  std::map<std::string, CommandHandler, std::less<>> commands;
  ServiceSetup setup;  // optional
};

}  // namespace zarvo::shell
