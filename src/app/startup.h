#pragma once

// The start-up steps around the shell: the context's large stack and the deferred update.

#include <chrono>
#include <cstddef>
#include <functional>

#include "shell/application.h"

namespace zarvo::app {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr std::chrono::seconds kUpdateDelay{8};

// Builds the application context on a thread with an 8 MiB stack and waits for it.
shell::AppContext build_context_on_large_stack(std::function<shell::AppContext()> make);

// The program's update task: runs on the task runtime with a handle to the application.
using UpdateTask = std::function<void(shell::AppHandle)>;

// The start-up hook: starts one detached thread that sleeps for the delay, counted from its own
// start, then hands the task to the task runtime without waiting for it.
void start_deferred_update(shell::AppHandle app, UpdateTask task,
                           std::chrono::nanoseconds delay = kUpdateDelay);

}  // namespace zarvo::app
