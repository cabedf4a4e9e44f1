#include "shell/win32/placement.h"

#include <cmath>

namespace zarvo::shell::win32 {

int scaled(double logical, UINT dpi) {
  return static_cast<int>(std::lround(logical * dpi / USER_DEFAULT_SCREEN_DPI));
}

SIZE outer_size(double width, double height, UINT dpi) {
  RECT r{0, 0, scaled(width, dpi), scaled(height, dpi)};
  ::AdjustWindowRectExForDpi(&r, kWindowStyle, FALSE, kWindowExStyle, dpi);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

void limit_size(const config::WindowEntry& e, HWND hwnd, MINMAXINFO* info) {
  const UINT dpi = ::GetDpiForWindow(hwnd);
  if (e.minWidth || e.minHeight) {
    const SIZE min = outer_size(e.minWidth.value_or(0), e.minHeight.value_or(0), dpi);
    if (e.minWidth) {
      info->ptMinTrackSize.x = min.cx;
    }
    if (e.minHeight) {
      info->ptMinTrackSize.y = min.cy;
    }
  }
  if (e.maxWidth || e.maxHeight) {
    const SIZE max = outer_size(e.maxWidth.value_or(0), e.maxHeight.value_or(0), dpi);
    if (e.maxWidth) {
      info->ptMaxTrackSize.x = max.cx;
    }
    if (e.maxHeight) {
      info->ptMaxTrackSize.y = max.cy;
    }
  }
}

POINT place(const config::WindowEntry& e, SIZE outer, HWND hwnd, UINT dpi) {
  if (e.x && e.y) {
    return POINT{scaled(*e.x, dpi), scaled(*e.y, dpi)};
  }
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  if (!e.center) {
    return POINT{work.left, work.top};
  }
  return POINT{work.left + (work.right - work.left - outer.cx) / 2,
               work.top + (work.bottom - work.top - outer.cy) / 2};
}

}  // namespace zarvo::shell::win32
