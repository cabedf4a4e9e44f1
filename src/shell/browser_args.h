#pragma once

// The switches the web view's browser engine is started with.

#include <expected>
#include <optional>
#include <string>

#include "config/window_entry.h"
#include "shell/shell_error.h"

namespace zarvo::shell {

inline constexpr std::string_view kDisabledFeatures =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
inline constexpr std::string_view kAutoplaySwitch = " --autoplay-policy=no-user-gesture-required";
inline constexpr std::string_view kProxySwitch = " --proxy-server=";

// What the web view's browser engine starts with: its switches, and the proxy apart, since one
// engine takes it as a switch and another through its network settings.
struct BrowserArguments {
  std::string switches;
  // scheme://host:port, the port empty when it is the scheme's own; none without a proxy or when
  // the window brings switches of its own.
  std::optional<std::string> proxy;

  // The engine's command line: the switches, then the proxy switch.
  [[nodiscard]] std::string command_line() const;
};

[[nodiscard]] std::expected<BrowserArguments, ShellError> browser_arguments(
    const config::WindowEntry& window);

}  // namespace zarvo::shell
