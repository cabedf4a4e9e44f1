#pragma once

// The installer's start, detached from the ending process.

#include <expected>

#include "update/package/command_line.h"
#include "update/update_error.h"

namespace zarvo::update {

// Starts the installer on its own, detached from this process, which is about to end. Fails with
// the input/output error when the installer could not be started; one implementation per
// platform.
[[nodiscard]] std::expected<void, UpdateError> launch_installer(const InstallerLaunch& launch);

// Ends the process with exit code 0 once the installer runs: no destructors, no exit handlers,
// since the installer is about to replace this program's files.
[[noreturn]] void exit_for_installer();

}  // namespace zarvo::update
