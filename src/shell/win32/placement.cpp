#include "shell/win32/placement.h"

#include <cmath>

#include "shell/window_fit.h"

namespace zarvo::shell::win32 {
namespace {

ScreenRect from_rect(const RECT& r) {
  return ScreenRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

RECT to_rect(const ScreenRect& r) {
  return RECT{r.left, r.top, r.right(), r.bottom()};
}

ScreenRect work_area(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ::GetMonitorInfoW(monitor, &info);
  return from_rect(info.rcWork);
}

// The outer size of the entry's minimum inner size; none where the entry gives none.
ScreenSize minimum_outer(const config::WindowEntry& e, UINT dpi) {
  const SIZE min = outer_size(e.minWidth.value_or(0), e.minHeight.value_or(0), dpi);
  return ScreenSize{e.minWidth ? static_cast<int>(min.cx) : 0,
                    e.minHeight ? static_cast<int>(min.cy) : 0};
}

}  // namespace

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

RECT place(const config::WindowEntry& e, SIZE outer, HWND hwnd, UINT dpi) {
  const ScreenSize size{outer.cx, outer.cy};
  if (e.x && e.y) {
    // The entry's own place is taken as it is.
    const POINT at{scaled(*e.x, dpi), scaled(*e.y, dpi)};
    return RECT{at.x, at.y, at.x + size.width, at.y + size.height};
  }
  // Windows has no window manager to bring back a window that does not fit: on a small screen, or
  // at a large scale, a centred window would have its title bar above the screen.
  const ScreenRect work = work_area(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY));
  const ScreenRect wanted =
      e.center ? centred_in(size, work) : ScreenRect{work.left, work.top, size.width, size.height};
  return to_rect(fit_to_work_area(wanted, minimum_outer(e, dpi), work));
}

RECT place_after_scale_change(const config::WindowEntry& e, const RECT& suggested, UINT dpi) {
  const ScreenRect work = work_area(::MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST));
  return to_rect(fit_to_work_area(from_rect(suggested), minimum_outer(e, dpi), work));
}

}  // namespace zarvo::shell::win32
