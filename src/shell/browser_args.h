#pragma once

#include <expected>
#include <string>

#include "config/window_entry.h"
#include "shell/shell_error.h"

namespace zarvo::shell {

inline constexpr std::string_view kDisabledFeatures =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
inline constexpr std::string_view kAutoplaySwitch = " --autoplay-policy=no-user-gesture-required";

// The command-line switches the web view's browser engine starts with.
[[nodiscard]] std::expected<std::string, ShellError> browser_arguments(
    const config::WindowEntry& window);

}  // namespace zarvo::shell
