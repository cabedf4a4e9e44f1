#pragma once

// The installation of a verified package: the installer made ready, started, the process ended.

#include <cstddef>
#include <span>

#include "update/package/pending_update.h"
#include "update/update_error.h"

namespace zarvo::update {

// Installs a verified package: makes it ready in a new temporary folder, runs the update's
// pre-exit hook, starts the installer and ends the process with exit code 0.
//
// Returns only when something failed, including an installer that could not be started; the
// program then keeps running, so the pre-exit hook must release nothing the program still needs.
[[nodiscard]] UpdateError install(std::span<const std::byte> package, const PendingUpdate& update);

}  // namespace zarvo::update
