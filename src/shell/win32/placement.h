#pragma once

// Sizes and positions in logical pixels, as the window entry gives them, turned into the
// physical pixels of the monitor's scale (its DPI).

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

// The position of a window of the given outer size: the entry's own, or centred on the work area
// of the monitor it starts on (its top left corner when the entry does not centre it).
[[nodiscard]] POINT place(const config::WindowEntry& e, SIZE outer, HWND hwnd, UINT dpi);

}  // namespace zarvo::shell::win32
