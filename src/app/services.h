#pragma once

// The native services this program registers with the shell.

#include "shell/builder.h"

namespace zarvo::app {

inline constexpr std::string_view kOpenerService = "opener";
inline constexpr std::string_view kDialogService = "dialog";
inline constexpr std::string_view kUpdaterService = "updater";

// Registers the native services "opener", "dialog" and "updater", in that order.
void register_services(shell::Builder& builder);

}  // namespace zarvo::app
