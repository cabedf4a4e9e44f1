// The main window: its class and window procedure, and the native window made from an entry.

#include <windows.h>

#include <dwmapi.h>

#include <memory>

#include "base/win32/text.h"
#include "shell/win32/backend.h"
#include "shell/win32/icon.h"
#include "shell/win32/placement.h"

namespace zarvo::shell::win32 {
namespace {

constexpr const wchar_t* kWindowClass = L"ZarvoMainWindow";
// The attribute that draws the frame dark; older headers do not name it.
constexpr DWORD kImmersiveDarkMode = 20;

// What a window keeps for its messages, in its user data.
struct WindowData {
  // A copy of the configuration entry, read again at each WM_GETMINMAXINFO, long after the
  // caller's own may be gone.
  config::WindowEntry entry;
  HBRUSH background = nullptr;
  HICON icon = nullptr;
  // Empty until attach_web_view, and again from WM_DESTROY on, so the message cases test it before
  // use.
  std::shared_ptr<WebViewHost> web_view;
  ~WindowData() {
    if (background != nullptr) {
      ::DeleteObject(background);
    }
    if (icon != nullptr) {
      ::DestroyIcon(icon);
    }
  }
};

int open_windows = 0;
// The window a later start brings forward: the newest one still open.
HWND front_window = nullptr;

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* data = reinterpret_cast<WindowData*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_GETMINMAXINFO:
      if (data != nullptr) {
        limit_size(data->entry, hwnd, reinterpret_cast<MINMAXINFO*>(lparam));
        return 0;
      }
      break;
    case WM_DPICHANGED: {
      // Moving to a monitor of another scale keeps the logical size, as long as the window still
      // fits the monitor's work area at that scale.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      const RECT r = data != nullptr
                         ? place_after_scale_change(data->entry, *suggested, HIWORD(wparam))
                         : *suggested;
      ::SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (data != nullptr && data->web_view) {
        data->web_view->fit();
      }
      break;
    case WM_MOVE:
      if (data != nullptr && data->web_view) {
        data->web_view->parent_moved();
      }
      break;
    case WM_SETFOCUS:
      if (data != nullptr && data->web_view) {
        data->web_view->focus();
      }
      break;
    case WM_DESTROY:
      // The web view goes with its window, before the window's children are gone.
      if (data != nullptr) {
        data->web_view.reset();
      }
      break;
    case WM_ERASEBKGND:
      if (data != nullptr && data->background != nullptr) {
        RECT client;
        ::GetClientRect(hwnd, &client);
        ::FillRect(reinterpret_cast<HDC>(wparam), &client, data->background);
        return 1;
      }
      break;
    case WM_NCDESTROY:
      if (hwnd == front_window) {
        front_window = nullptr;
      }
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      delete data;
      // The event loop ends when the last window goes (the program makes one, the main window).
      if (--open_windows == 0) {
        ::PostQuitMessage(0);
      }
      break;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

bool register_class() {
  // The static runs the registration once; later calls get the stored result, as registering the
  // same class name twice would fail.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &window_proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    return ::RegisterClassExW(&wc) != 0;
  }();
  return registered;
}

}  // namespace

std::expected<HWND, ShellError> make_native_window(const config::WindowEntry& e,
                                                   const config::Icon& icon) {
  if (!register_class()) {
    return std::unexpected(ShellError{
        ShellError::Kind::kWindowCreation,
        "could not register the window class: " + base::win32::error_text(::GetLastError())});
  }
  auto data = std::make_unique<WindowData>();
  data->entry = e;
  if (e.backgroundColor) {
    const auto& c = *e.backgroundColor;
    data->background = ::CreateSolidBrush(RGB(c.red, c.green, c.blue));
  }
  data->icon = make_icon(icon);

  DWORD style = kWindowStyle;
  if (!e.resizable) {
    style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
  }
  // Created hidden and at the origin: the size depends on the monitor's scale, known only once
  // the window exists.
  HWND hwnd =
      ::CreateWindowExW(kWindowExStyle, kWindowClass, base::win32::wide(e.title).c_str(), style, 0,
                        0, 100, 100, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) {
    return std::unexpected(
        ShellError{ShellError::Kind::kWindowCreation,
                   "could not create the window: " + base::win32::error_text(::GetLastError())});
  }
  ++open_windows;
  WindowData* kept = data.release();
  ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(kept));

  const BOOL dark = e.theme == config::Theme::kDark ? TRUE : FALSE;
  // Systems without a dark frame keep the light one.
  ::DwmSetWindowAttribute(hwnd, kImmersiveDarkMode, &dark, sizeof dark);
  if (kept->icon != nullptr) {
    ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(kept->icon));
    ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(kept->icon));
  }

  const UINT dpi = ::GetDpiForWindow(hwnd);
  const RECT r = place(e, outer_size(e.width, e.height, dpi), hwnd, dpi);
  ::SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  front_window = hwnd;

  if (e.visible) {
    int show = e.maximized ? SW_SHOWMAXIMIZED : (e.focus ? SW_SHOW : SW_SHOWNOACTIVATE);
    ::ShowWindow(hwnd, show);
    ::UpdateWindow(hwnd);
    if (e.focus) {
      ::SetForegroundWindow(hwnd);
    }
  }
  return hwnd;
}

void attach_web_view(HWND window, std::shared_ptr<WebViewHost> web_view) {
  auto* data = reinterpret_cast<WindowData*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // A window destroyed while its view was being created has no data left; the reference passed in
  // is then simply dropped.
  if (data != nullptr) {
    data->web_view = std::move(web_view);
  }
}

}  // namespace zarvo::shell::win32

namespace zarvo::shell::platform {

bool bring_to_front() {
  HWND window = win32::front_window;
  if (window == nullptr) {
    return false;
  }
  if (::IsIconic(window)) {
    ::ShowWindow(window, SW_RESTORE);
  }
  // The start that asked passed on its right to the foreground (AllowSetForegroundWindow).
  ::SetForegroundWindow(window);
  return true;
}

}  // namespace zarvo::shell::platform
