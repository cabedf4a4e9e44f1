#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "base/fatal.h"
#include "base/win32/text.h"
#include "shell/platform.h"
#include "shell/win32/backend.h"

namespace zarvo::shell::platform {
namespace {

constexpr UINT kRunPosted = WM_APP + 1;

// Work posted from any thread, run by the main thread's message loop. Work posted before the
// loop exists waits in the queue until it starts.
class MainQueue {
 public:
  void push(std::function<void()> work) {
    HWND target = nullptr;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
      target = window_;
    }
    if (target != nullptr) {
      ::PostMessageW(target, kRunPosted, 0, 0);
    }
  }

  // On the main thread, before the loop starts.
  void attach(HWND window) {
    std::lock_guard lock(mutex_);
    window_ = window;
    if (!queue_.empty()) {
      ::PostMessageW(window_, kRunPosted, 0, 0);
    }
  }

  void run_all() {
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) {
          return;
        }
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  HWND window_ = nullptr;
};

MainQueue g_queue;

LRESULT CALLBACK queue_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunPosted) {
    g_queue.run_all();
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

// A message-only window: it receives posted work and is never shown.
HWND make_queue_window() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &queue_proc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ZarvoMainQueue";
  if (::RegisterClassExW(&wc) == 0) {
    return nullptr;
  }
  return ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           wc.hInstance, nullptr);
}

}  // namespace

}  // namespace zarvo::shell::platform

namespace zarvo::shell::win32 {
namespace {

// Delayed work by timer id; thread timers carry no context of their own.
std::map<UINT_PTR, std::function<void()>>& timed_work() {
  static std::map<UINT_PTR, std::function<void()>> work;
  return work;
}

void CALLBACK run_timed(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  auto& all = timed_work();
  const auto it = all.find(id);
  if (it == all.end()) {
    return;
  }
  auto work = std::move(it->second);
  all.erase(it);
  work();
}

}  // namespace

void run_after(UINT delay_ms, std::function<void()> work) {
  const UINT_PTR id = ::SetTimer(nullptr, 0, delay_ms, &run_timed);
  if (id == 0) {
    work();  // no timer to be had: no waiting either
    return;
  }
  timed_work()[id] = std::move(work);
}

}  // namespace zarvo::shell::win32

namespace zarvo::shell::platform {

void post_to_main(std::function<void()> work) {
  g_queue.push(std::move(work));
}

void start(const AppState&) {
  // The web view's objects live in the main thread's single-threaded apartment.
  if (const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(hr)) {
    base::fatal("failed to set up the application: COM cannot be initialised: " +
                base::win32::error_text(static_cast<unsigned long>(hr)));
  }
  HWND queue = make_queue_window();
  if (queue == nullptr) {
    base::fatal(
        "failed to set up the application: the main thread's message window cannot be made: " +
        base::win32::error_text(::GetLastError()));
  }
  g_queue.attach(queue);
}

int run_event_loop() {
  MSG message{};
  for (;;) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      return static_cast<int>(message.wParam);
    }
    if (got < 0) {
      base::fatal("the message loop failed: " + base::win32::error_text(::GetLastError()));
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

void end_event_loop(int status) {
  ::PostQuitMessage(status);
}

void end_process(int status) {
  ::ExitProcess(static_cast<UINT>(status));
}

}  // namespace zarvo::shell::platform
