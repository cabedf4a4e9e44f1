// The client's main window as Windows itself sees it, for the tests under Wine: its outer
// rectangle, its client area on the screen and the work area of its monitor, each as
// "LEFT TOP RIGHT BOTTOM", whether it is minimised and whether it is the foreground window;
// one "key value" line each. With "close" it then asks the window to close, as its close
// control does. Exits 1 when the client has no main window.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

void print_rect(const char* key, const RECT& r) {
  std::printf("%s %ld %ld %ld %ld\n", key, r.left, r.top, r.right, r.bottom);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  HWND window = ::FindWindowW(L"ZarvoMainWindow", nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "no main window\n");
    return 1;
  }
  RECT outer{};
  ::GetWindowRect(window, &outer);
  RECT client{};
  ::GetClientRect(window, &client);
  ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  print_rect("window", outer);
  print_rect("client", client);
  print_rect("work", monitor.rcWork);
  std::printf("minimised %d\n", ::IsIconic(window) ? 1 : 0);
  std::printf("foreground %d\n", ::GetForegroundWindow() == window ? 1 : 0);
  std::printf("windows %d\n", [] {
    int count = 0;
    for (HWND w = ::FindWindowW(L"ZarvoMainWindow", nullptr); w != nullptr;
         w = ::FindWindowExW(nullptr, w, L"ZarvoMainWindow", nullptr)) {
      ++count;
    }
    return count;
  }());
  std::fflush(stdout);
  if (argc == 2 && std::wcscmp(argv[1], L"close") == 0) {
    ::PostMessageW(window, WM_CLOSE, 0, 0);
  }
  return 0;
}
