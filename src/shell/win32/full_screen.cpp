/*
 * Saves a window's style and placement, strips the frame and stretches the window over its
 * monitor; leave puts both back. active_ makes a repeated enter or an unmatched leave do nothing,
 * so the saved state is not overwritten by full-screen values.
 */
#include "shell/win32/full_screen.h"

namespace zarvo::shell::win32 {

void FullScreen::enter(HWND window) {
  if (active_) {
    return;
  }
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  placement_.length = sizeof placement_;
  // Both queries come before any change: a failure leaves the window untouched and active_ false.
  if (!::GetWindowPlacement(window, &placement_) ||
      !::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
    return;
  }
  style_ = ::GetWindowLongPtrW(window, GWL_STYLE);
  ::SetWindowLongPtrW(window, GWL_STYLE, style_ & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
  // rcMonitor, not rcWork, so the taskbar is covered too.
  const RECT& r = monitor.rcMonitor;
  ::SetWindowPos(window, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  active_ = true;
}

void FullScreen::leave(HWND window) {
  if (!active_) {
    return;
  }
  active_ = false;
  ::SetWindowLongPtrW(window, GWL_STYLE, style_);
  ::SetWindowPlacement(window, &placement_);
  ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

}  // namespace zarvo::shell::win32
