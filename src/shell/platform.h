#pragma once

// The seam between the portable shell and a platform backend (gtk/ or win32/).

#include <functional>
#include <memory>

#include "shell/app_state.h"

namespace zarvo::shell::platform {

// Initialises the toolkit, creates the configured windows, calls the setup hook and runs the
// event loop; exits the process with status 0 when the last window has closed.
[[noreturn]] void run(std::shared_ptr<AppState> state, Application& app);

void post_to_main(std::function<void()> work);

// Writes cookies and other stores to disk and waits; called off the main thread.
void prepare_for_exit(AppState& state);

void request_exit(int code);

}  // namespace zarvo::shell::platform
