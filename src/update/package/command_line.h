#pragma once

// The installer's command line: what it is started with, in the form it reads.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/updater_config.h"
#include "update/package/prepare.h"

namespace zarvo::update {

// What the platform starts: a file and the arguments it is given, each already in the form the
// installer reads.
struct InstallerLaunch {
  std::string file;
  std::vector<std::string> arguments;
  friend bool operator==(const InstallerLaunch&, const InstallerLaunch&) = default;
};

// One argument as the NSIS installer's command line parser reads it back.
std::string escape_nsis_argument(std::string_view argument);

// One argument inside the quoted LAUNCHAPPARGS property of msiexec.
std::string escape_msi_argument(std::string_view argument);

// SYSTEMROOT\System32\msiexec.exe, or plain msiexec.exe without a system root.
std::string msiexec_path(std::optional<std::string_view> system_root);

// The parameter text handed to the Windows shell.
std::string join_arguments(std::span<const std::string> arguments);

// The installer's command line. `program_arguments` are the running program's, its own path
// first; that path is not passed on.
InstallerLaunch installer_launch(const InstallerPackage& package, config::InstallMode mode,
                                 std::span<const std::string> program_arguments,
                                 std::span<const std::string> installer_arguments,
                                 std::optional<std::string_view> system_root);

}  // namespace zarvo::update
