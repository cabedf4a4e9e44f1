#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "config/updater_config.h"
#include "update/update_error.h"

namespace zarvo::update {

// What the installation needs to know about the update it installs.
struct InstallRequest {
  std::string product_name;
  std::string version;
  config::InstallMode install_mode = config::InstallMode::kPassive;
  std::vector<std::string> installer_arguments;
  // The running program's arguments, its own path first.
  std::vector<std::string> program_arguments;
  // Runs just before the installer starts. The program may go on running afterwards if the
  // installer cannot be started, so it must release nothing the program still needs.
  std::function<void()> pre_exit_hook;
};

// Installs a verified package: makes it ready in a new temporary folder, runs the pre-exit hook,
// starts the installer and ends the process with exit code 0. Returns only when something failed,
// including an installer that could not be started; the program then keeps running.
[[nodiscard]] UpdateError install(std::span<const std::byte> package,
                                  const InstallRequest& request);

}  // namespace zarvo::update
