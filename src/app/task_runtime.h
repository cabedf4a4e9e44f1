#pragma once

// The worker pool that background tasks, the update check among them, run on.

#include <functional>

namespace zarvo::app {

// Hands a task to the asynchronous task runtime without waiting for it. The runtime, a small
// pool of worker threads, is created on first use. Tasks still running when the process exits
// are abandoned.
void spawn_task(std::function<void()> task);

}  // namespace zarvo::app
