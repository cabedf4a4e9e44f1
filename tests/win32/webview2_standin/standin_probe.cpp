// A host for the stand-in runtime under Wine, doing what the client's web view host does, through
// the SDK's own loader beside it: an environment with options, a controller in its window, two
// scripts and a navigation; it echoes web messages, answers one resource, allows a bad
// certificate after a deferral, and when the page calls window.close() it closes the controller,
// waits for the browser process to exit, lets go of everything and ends with 0.
//
//   standin_probe.exe USER_DATA_FOLDER [--navigate-early]

#include <windows.h>

#include <WebView2.h>

#include <string>

#include "probe.h"
#include "record.h"
#include "text.h"

namespace zarvo::standin {
namespace {

constexpr wchar_t kTitle[] = L"ZARVO stand-in probe";
constexpr UINT_PTR kGiveUpTimer = 1;
constexpr UINT kGiveUpAfterMs = 120'000;
constexpr int kGaveUp = 3;

using VersionFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

// The loader from the probe's own folder, never from the search path.
HMODULE load_loader() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  path.resize(path.find_last_of(L'\\') + 1);
  return ::LoadLibraryExW((path + L"WebView2Loader.dll").c_str(), nullptr,
                          LOAD_WITH_ALTERED_SEARCH_PATH);
}

// GetProcAddress hands out every export as one type; a cast through void (*)() is the one the
// compiler takes as meant.
template <typename Function>
Function export_of(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* probe = reinterpret_cast<Probe*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case kCompleteCertificate:
      if (probe != nullptr) {
        probe->complete_certificate();
      }
      return 0;
    case kFinish:
      if (probe != nullptr) {
        probe->finish();
      }
      return 0;
    case WM_TIMER:
      record("probe", {{"step", "gaveUp"}});
      ::PostQuitMessage(kGaveUp);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

HWND make_window() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = window_proc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = L"ZarvoStandinProbe";
  ::RegisterClassExW(&wc);
  const HWND window = ::CreateWindowExW(0, wc.lpszClassName, kTitle, WS_OVERLAPPEDWINDOW, 40, 40,
                                        640, 480, nullptr, nullptr, wc.hInstance, nullptr);
  ::ShowWindow(window, SW_SHOW);
  ::UpdateWindow(window);
  return window;
}

int run(const std::wstring& user_data_folder, bool navigate_early) {
  record("probe", {{"step", "start"}, {"thread", ::GetCurrentThreadId()}});
  const HMODULE loader = load_loader();
  if (loader == nullptr) {
    record("probe", {{"step", "noLoader"}, {"error", ::GetLastError()}});
    return 2;
  }
  const auto version =
      export_of<VersionFunction>(loader, "GetAvailableCoreWebView2BrowserVersionString");
  const auto create = export_of<CreateFunction>(loader, "CreateCoreWebView2EnvironmentWithOptions");
  LPWSTR found = nullptr;
  const HRESULT version_hr = version(nullptr, &found);
  record("probe", {{"step", "version"}, {"hr", hresult(version_hr)}, {"value", utf8(found)}});
  ::CoTaskMemFree(found);

  const HWND window = make_window();
  Probe probe(window, navigate_early);
  ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&probe));
  ::SetTimer(window, kGiveUpTimer, kGiveUpAfterMs, nullptr);
  if (FAILED(probe.start(create, user_data_folder))) {
    return 4;
  }
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  record("probe", {{"step", "end"}, {"status", static_cast<int>(message.wParam)}});
  return static_cast<int>(message.wParam);
}

}  // namespace
}  // namespace zarvo::standin

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    return 64;
  }
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const bool navigate_early = argc > 2 && std::wstring(argv[2]) == L"--navigate-early";
  const int status = zarvo::standin::run(argv[1], navigate_early);
  ::CoUninitialize();
  return status;
}
