#pragma once

// The Win32 main window, and the main thread's helpers around it.

#include <windows.h>

#include <expected>
#include <functional>
#include <memory>

#include "config/icon.h"
#include "config/window_entry.h"
#include "shell/shell_error.h"
#include "shell/win32/web_view_host.h"

namespace zarvo::shell::win32 {

// A top-level window made from a window entry: title, logical size centred on the monitor's work
// area, minimum size, dark frame, background colour and icon. Shown when the entry says so.
[[nodiscard]] std::expected<HWND, ShellError> make_native_window(const config::WindowEntry& entry,
                                                                 const config::Icon& icon);

// Gives the window its web view, which then follows the window's size and goes with it.
void attach_web_view(HWND window, std::shared_ptr<WebViewHost> web_view);

// Runs work on the main thread once, after the delay. On the main thread.
void run_after(UINT delay_ms, std::function<void()> work);

}  // namespace zarvo::shell::win32
