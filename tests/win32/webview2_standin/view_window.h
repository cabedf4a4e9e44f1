#pragma once

// The window a controller puts in the host's window: a child at the controller's bounds, filled
// with the default background colour, since the stand-in draws no page. A screenshot of the
// host's client area shows that colour where the web view is.

#include <windows.h>

#include <WebView2.h>

namespace zarvo::standin {

class ViewWindow {
 public:
  explicit ViewWindow(HWND parent);
  ~ViewWindow();
  ViewWindow(const ViewWindow&) = delete;
  ViewWindow& operator=(const ViewWindow&) = delete;

  HWND handle() const { return window_; }
  void place(const RECT& bounds);
  void show(bool visible);
  // A colour with no alpha leaves the window out, so that the host's window shows through.
  void fill(COREWEBVIEW2_COLOR color);
  void reparent(HWND parent);
  void destroy();

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND window_ = nullptr;
  COLORREF color_ = RGB(255, 255, 255);
};

}  // namespace zarvo::standin
