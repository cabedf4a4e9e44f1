#pragma once

// The platform's message dialog, shown for the dialog service and the update prompt.

#include <functional>

#include "access/message_dialog.h"
#include "shell/application.h"

namespace zarvo::access {

using MessageCallback = std::function<void(MessageResult)>;

// Shows the native message dialog and returns at once; may be called from any thread. The
// callback gets exactly one result when the dialog closes (Escape, the close box or a failure to
// show it count as Cancel). On Linux the dialog runs on the main thread's event loop, which
// keeps running, and the callback is called there.
void show_message_dialog(const shell::AppHandle& app, MessageRequest request,
                         MessageCallback on_result);

// Shows the dialog and waits for it: true for Ok, Yes or the layout's first label. For worker
// threads only: called on the main thread, which would have to run the dialog it waits for, it
// is a fatal error.
[[nodiscard]] bool ask_message_dialog(const shell::AppHandle& app, MessageRequest request);

// Whether the calling thread is the process's main thread.
[[nodiscard]] bool on_main_thread();

}  // namespace zarvo::access
