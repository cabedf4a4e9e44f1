#pragma once

// Sizes and positions in logical pixels, as the window entry gives them, turned into the
// physical pixels of the monitor's scale (its DPI), and the window kept on its monitor.

#include <windows.h>

#include "config/window_entry.h"

namespace zarvo::shell::win32 {

// The main window's styles, which its outer size depends on.
inline constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
inline constexpr DWORD kWindowExStyle = 0;

// A logical length at the scale.
[[nodiscard]] int scaled(double logical, UINT dpi);

// The outer size of a window whose client area has the given logical size.
[[nodiscard]] SIZE outer_size(double width, double height, UINT dpi);

// The entry's minimum and maximum sizes, where it gives them, as the window's track limits.
void limit_size(const config::WindowEntry& e, HWND hwnd, MINMAXINFO* info);

// The outer rectangle of a new window whose outer size is as given: at the entry's own position,
// or centred on the work area of the monitor it starts on (its top left corner when the entry
// does not centre it). A window larger than the work area is made smaller, down to the entry's
// minimum, and kept inside it with its title bar.
[[nodiscard]] RECT place(const config::WindowEntry& e, SIZE outer, HWND hwnd, UINT dpi);

// The rectangle the system suggests after the window's scale changed, made to fit the work area
// of the monitor it lies on at that scale.
[[nodiscard]] RECT place_after_scale_change(const config::WindowEntry& e, const RECT& suggested,
                                            UINT dpi);

}  // namespace zarvo::shell::win32
