/*
 * Creates the program's native window and answers its messages. make_native_window registers the
 * class, creates the window hidden, hands a WindowData to it through GWLP_USERDATA, then sizes,
 * places and shows it by the window's DPI. window_proc reads that data back for size limits,
 * background and the web view, which attach_web_view adds later. WM_DESTROY lets go of the web
 * view, WM_NCDESTROY frees the data, and the last window's end posts the quit message.
 */
#include <windows.h>

#include <dwmapi.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/win32/text.h"
#include "shell/win32/backend.h"

namespace zarvo::shell::win32 {
namespace {

constexpr const wchar_t* kWindowClass = L"ZarvoMainWindow";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;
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

// Raised in make_native_window once a window exists and lowered in WM_NCDESTROY; reaching zero
// ends the event loop.
int open_windows = 0;

// Logical units are pixels at 96 DPI: 800 at 144 DPI gives 800 * 144 / 96 = 1200 pixels. Fractions
// round to the nearest pixel, so 333 at 120 DPI, 416.25, gives 416.
int scaled(double logical, UINT dpi) {
  return static_cast<int>(std::lround(logical * dpi / USER_DEFAULT_SCREEN_DPI));
}

// The outer size of a window whose client area is the given logical size.
SIZE outer_size(double width, double height, UINT dpi) {
  RECT r{0, 0, scaled(width, dpi), scaled(height, dpi)};
  ::AdjustWindowRectExForDpi(&r, kStyle, FALSE, kExStyle, dpi);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Turns the entry's logical client limits into outer pixel sizes, as track sizes include the
// frame. The DPI is read on each call, so the limits follow the window to a monitor of another
// scale.
void limit_size(const WindowData& data, HWND hwnd, MINMAXINFO* info) {
  const config::WindowEntry& e = data.entry;
  const UINT dpi = ::GetDpiForWindow(hwnd);
  if (e.minWidth || e.minHeight) {
    // A side without a limit goes in as 0 only to complete the rectangle; its result is not copied
    // out, and the system's prefilled value stays.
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

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null for messages sent during CreateWindowExW, before the pointer is stored, and after
  // WM_NCDESTROY has cleared it; the cases that need the data then fall through to the default
  // handling.
  auto* data = reinterpret_cast<WindowData*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_GETMINMAXINFO:
      if (data != nullptr) {
        limit_size(*data, hwnd, reinterpret_cast<MINMAXINFO*>(lparam));
        return 0;
      }
      break;
    case WM_DPICHANGED: {
      // Moving to a monitor of another scale keeps the logical size.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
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
        // Drops the window's reference; if it is the last one, the host's destructor closes the
        // view here, while the parent window still exists.
        data->web_view.reset();
      }
      break;
    case WM_ERASEBKGND:
      if (data != nullptr && data->background != nullptr) {
        RECT client;
        ::GetClientRect(hwnd, &client);
        ::FillRect(reinterpret_cast<HDC>(wparam), &client, data->background);
        // Nonzero tells the system the background is done. Without a brush the default handling
        // runs, and as the class has no background brush either, it paints nothing.
        return 1;
      }
      break;
    case WM_NCDESTROY:
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      // WM_NCDESTROY is the last message a window gets, so the data is freed here and not in
      // WM_DESTROY. This also deletes the brush and the icon, which the window may use until then.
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

// A 32-bit top-down DIB in BGRA order with a matching mask: what the system draws icons from.
HICON make_icon(const config::Icon& icon) {
  // Empty or inconsistent pixels give no icon, and the window keeps the default one. A 32 by 32
  // icon must hold exactly 32 * 32 * 4 = 4096 bytes, which also keeps the copy loop inside the
  // bitmap.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != icon.width * icon.height * 4) {
    return nullptr;
  }
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(icon.width);
  // A negative height makes the rows run top to bottom, the order in which the source pixels are
  // copied.
  header.bV5Height = -static_cast<LONG>(icon.height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  HBITMAP color = ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                     &bits, nullptr, 0);
  ::ReleaseDC(nullptr, screen);
  if (color == nullptr) {
    return nullptr;
  }
  auto* out = static_cast<std::uint8_t*>(bits);
  // Swaps red and blue: the bytes 10, 20, 30, 255 in RGBA become 30, 20, 10, 255, matching the
  // masks above on a little-endian machine.
  for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
    out[i + 0] = icon.rgba[i + 2];
    out[i + 1] = icon.rgba[i + 1];
    out[i + 2] = icon.rgba[i + 0];
    out[i + 3] = icon.rgba[i + 3];
  }
  // CreateBitmap wants each one-bit row padded to 16 bits: a width of 17 takes (17 + 15) / 16 = 2
  // words, or 4 bytes. The bits are all zero because the colour bitmap's alpha decides what shows.
  const std::vector<std::uint8_t> mask_bits(((icon.width + 15) / 16) * 2 * icon.height, 0);
  HBITMAP mask = ::CreateBitmap(static_cast<int>(icon.width), static_cast<int>(icon.height), 1, 1,
                                mask_bits.data());
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  // CreateIconIndirect copies both bitmaps, so they are deleted right after, whether or not it
  // succeeded.
  HICON handle = ::CreateIconIndirect(&info);
  ::DeleteObject(color);
  if (mask != nullptr) {
    ::DeleteObject(mask);
  }
  return handle;
}

// The position of a window of the given outer size: the entry's own, or centred on the work area
// of the monitor it starts on.
POINT place(const config::WindowEntry& e, SIZE outer, HWND hwnd, UINT dpi) {
  // Both coordinates are needed; with only one set, the entry is placed as if it had none.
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
  // A work area 1920 wide and a window 1216 wide leave (1920 - 1216) / 2 = 352 on the left. A
  // window larger than the work area gets a negative offset and overhangs both sides equally.
  return POINT{work.left + (work.right - work.left - outer.cx) / 2,
               work.top + (work.bottom - work.top - outer.cy) / 2};
}

}  // namespace

std::expected<HWND, ShellError> make_native_window(const config::WindowEntry& e,
                                                   const config::Icon& icon) {
  if (!register_class()) {
    return std::unexpected(ShellError{
        ShellError::Kind::kWindowCreation,
        "could not register the window class: " + base::win32::error_text(::GetLastError())});
  }
  // Until the window exists the unique_ptr owns the data, so a failed creation frees the brush and
  // the icon on return.
  auto data = std::make_unique<WindowData>();
  data->entry = e;
  if (e.backgroundColor) {
    const auto& c = *e.backgroundColor;
    data->background = ::CreateSolidBrush(RGB(c.red, c.green, c.blue));
  }
  data->icon = make_icon(icon);

  DWORD style = kStyle;
  if (!e.resizable) {
    style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
  }
  // Created hidden and at the origin: the size depends on the monitor's scale, known only once
  // the window exists.
  HWND hwnd =
      ::CreateWindowExW(kExStyle, kWindowClass, base::win32::wide(e.title).c_str(), style, 0, 0,
                        100, 100, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) {
    return std::unexpected(
        ShellError{ShellError::Kind::kWindowCreation,
                   "could not create the window: " + base::win32::error_text(::GetLastError())});
  }
  ++open_windows;
  // From here the window owns the data and WM_NCDESTROY deletes it. The pointer is stored before
  // the final sizing so that the entry's size limits already apply to it.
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
  const SIZE outer = outer_size(e.width, e.height, dpi);
  const POINT at = place(e, outer, hwnd, dpi);
  ::SetWindowPos(hwnd, nullptr, at.x, at.y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);

  if (e.visible) {
    // Maximized wins over the focus choice; otherwise a window that should not take focus is shown
    // without being activated.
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
