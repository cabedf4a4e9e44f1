#pragma once

// Full screen for a framed Win32 window.

#include <windows.h>

namespace zarvo::shell::win32 {

// Takes a framed window to full screen on its monitor and back to where it was.
class FullScreen {
 public:
  void enter(HWND window);
  void leave(HWND window);

 private:
  bool active_ = false;
  LONG_PTR style_ = 0;
  WINDOWPLACEMENT placement_{};
};

}  // namespace zarvo::shell::win32
