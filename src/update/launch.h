#pragma once

#include <expected>

#include "update/command_line.h"
#include "update/update_error.h"

namespace zarvo::update {

// Starts the installer on its own, detached from this process, which is about to end. Fails with
// the input/output error when the installer could not be started; one implementation per
// platform.
[[nodiscard]] std::expected<void, UpdateError> launch_installer(const InstallerLaunch& launch);

}  // namespace zarvo::update
