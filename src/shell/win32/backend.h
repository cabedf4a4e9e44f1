#pragma once

#include <windows.h>

#include <expected>

#include "config/icon.h"
#include "config/window_entry.h"
#include "shell/shell_error.h"

namespace zarvo::shell::win32 {

// A top-level window made from a window entry: title, logical size centred on the monitor's work
// area, minimum size, dark frame, background colour and icon. Shown when the entry says so.
[[nodiscard]] std::expected<HWND, ShellError> make_native_window(const config::WindowEntry& entry,
                                                                 const config::Icon& icon);

}  // namespace zarvo::shell::win32
