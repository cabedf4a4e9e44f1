/*
 * Draws the web view as a plain child window in one colour. The constructor passes this to
 * CreateWindowExW, window_proc stores it in the window on WM_NCCREATE, and later paint messages
 * read the colour through it. fill changes the colour and asks for a repaint. The object must
 * outlive its window, so the destructor destroys the window first.
 */
#include "view_window.h"

#include "ui_thread.h"

namespace zarvo::standin {
namespace {

constexpr wchar_t kClassName[] = L"ZarvoStandinWebView";

// A brush for one paint, deleted after it.
class Brush {
 public:
  explicit Brush(COLORREF color) : brush_(::CreateSolidBrush(color)) {}
  ~Brush() { ::DeleteObject(brush_); }
  Brush(const Brush&) = delete;
  Brush& operator=(const Brush&) = delete;
  HBRUSH get() const { return brush_; }

 private:
  HBRUSH brush_;
};

}  // namespace

ViewWindow::ViewWindow(HWND parent) {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &ViewWindow::window_proc;
    wc.hInstance = own_module();
    // IDC_ARROW is spelled for the narrow API; the number is the same for both.
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kClassName;
    return ::RegisterClassExW(&wc) != 0;
  }();
  if (registered) {
    window_ = ::CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                0, 0, parent, nullptr, own_module(), this);
  }
}

ViewWindow::~ViewWindow() {
  destroy();
}

void ViewWindow::destroy() {
  // Clearing the handle lets destroy be called early and again by the destructor.
  if (window_ != nullptr) {
    ::DestroyWindow(window_);
    window_ = nullptr;
  }
}

// Turns edges into a size: left 10 and right 110 give a width of 100.
void ViewWindow::place(const RECT& bounds) {
  ::MoveWindow(window_, bounds.left, bounds.top, bounds.right - bounds.left,
               bounds.bottom - bounds.top, TRUE);
}

// SW_SHOWNA shows the window without activating it, so the focus stays where it was.
void ViewWindow::show(bool visible) {
  ::ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE);
}

void ViewWindow::fill(COREWEBVIEW2_COLOR color) {
  // Only an alpha of 0 makes a difference: it gives the window an empty region, so nothing of it
  // shows, while 1 to 255 paint the colour opaque.
  color_ = RGB(color.R, color.G, color.B);
  // The window takes ownership of the region; null gives the whole window back.
  ::SetWindowRgn(window_, color.A == 0 ? ::CreateRectRgn(0, 0, 0, 0) : nullptr, TRUE);
  ::InvalidateRect(window_, nullptr, TRUE);
}

void ViewWindow::reparent(HWND parent) {
  ::SetParent(window_, parent);
}

LRESULT CALLBACK ViewWindow::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  const auto* self =
      reinterpret_cast<const ViewWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr && message == WM_ERASEBKGND) {
    return 1;  // all of it is painted below
  }
  if (self != nullptr && message == WM_PAINT) {
    PAINTSTRUCT paint;
    // BeginPaint also marks the area as painted; without it Windows would keep sending WM_PAINT.
    const HDC dc = ::BeginPaint(window, &paint);
    const Brush brush(self->color_);
    ::FillRect(dc, &paint.rcPaint, brush.get());
    ::EndPaint(window, &paint);
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace zarvo::standin
