#pragma once

// Where a window goes on its monitor, in the monitor's physical pixels. A window system that
// leaves placement to the program (Windows has no window manager to rescue a window that does not
// fit) places the main window with this.

namespace zarvo::shell {

struct ScreenSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

struct ScreenRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int right() const { return left + width; }
  int bottom() const { return top + height; }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// A rectangle of the size centred on the area.
[[nodiscard]] ScreenRect centred_in(ScreenSize size, ScreenRect area);

// The window's outer rectangle made to fit the monitor's work area: no larger than the work area,
// yet never smaller than `minimum` (the outer size of the smallest inner size allowed); then
// moved as little as it takes for the whole frame to lie inside. A window that the work area
// cannot hold even so keeps its top left corner there, so that the title bar, by which the viewer
// drags it, stays on the screen.
[[nodiscard]] ScreenRect fit_to_work_area(ScreenRect wanted, ScreenSize minimum, ScreenRect work);

}  // namespace zarvo::shell
