#pragma once

// The seam between the portable shell and a platform backend (gtk/ or win32/): the platform
// calls alone. The order they run in is the portable shell's (application.cpp).

#include <expected>
#include <functional>
#include <string_view>

#include "config/window_entry.h"
#include "shell/app_state.h"
#include "shell/shell_error.h"
#include "shell/window_plan.h"

namespace zarvo::shell::platform {

// The origin ("scheme://host") this build's web view serves the local pages on: Linux, a custom
// URI scheme of the web context, registered as secure; Windows, a host name of the loopback
// domain, which the web view also answers in its https form. The bridge's gate classifies calls
// against the same value.
[[nodiscard]] std::string_view local_origin();

// Opens the window system on the main thread; a start-up without one is fatal.
void start(const AppState& state);

// The platform's half of a window: the web view's data folder, the native window and the web
// view as the entry describes them, opening on the plan's page.
[[nodiscard]] std::expected<void, ShellError> create_window(AppState& state,
                                                            const config::WindowEntry& entry,
                                                            const WindowPlan& plan);

// Brings the main window to the front, restored if minimised, as a later start of the program
// asks; false when there is no window to bring. On the main thread.
[[nodiscard]] bool bring_to_front();

// Runs the event loop on the main thread until the last window has closed or the loop is ended;
// returns the exit status.
[[nodiscard]] int run_event_loop();

// Ends the event loop with the exit status. On the main thread.
void end_event_loop(int status);

// Runs work on the main thread, from any thread. Returns at once.
void post_to_main(std::function<void()> work);

// Before the program hands over to an installer: lets the web views' engines write what they
// keep and end their processes. `done` runs on the main thread once they have. On the main thread.
void release_web_views(std::function<void()> done);

// The installer could not be started after all: the web views come back, on the pages they
// showed. On the main thread.
void restore_web_views();

// Ends the process at once with the status, without running static destructors.
[[noreturn]] void end_process(int status);

}  // namespace zarvo::shell::platform
