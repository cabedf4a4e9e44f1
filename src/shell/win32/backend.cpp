#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

#include "base/fatal.h"
#include "base/win32/text.h"
#include "shell/platform.h"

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

void post_to_main(std::function<void()> work) {
  g_queue.push(std::move(work));
}

void start(const AppState&) {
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
