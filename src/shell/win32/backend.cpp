#include <windows.h>

#include <cstdio>
#include <deque>
#include <future>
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

void post_to_main(std::function<void()> work) {
  g_queue.push(std::move(work));
}

void prepare_for_exit(AppState&) {
  // The web view writes its profile itself; a round trip through the loop lets every change
  // already queued reach it first.
  std::promise<void> done;
  auto finished = done.get_future();
  post_to_main([&done] { done.set_value(); });
  finished.wait();
}

void request_exit(int code) {
  post_to_main([code] { ::PostQuitMessage(code); });
}

void run(std::shared_ptr<AppState> state, Application& app) {
  HWND queue = make_queue_window();
  if (queue == nullptr) {
    base::fatal(
        "failed to set up the application: the main thread's message window cannot be made: " +
        base::win32::error_text(::GetLastError()));
  }
  g_queue.attach(queue);
  for (const auto& entry : state->context.config().windows) {
    if (!entry.create) {
      continue;
    }
    if (auto created = win32::create_window(*state, entry); !created) {
      base::fatal("failed to set up the application: " + created.error().description);
    }
  }
  if (state->setup_hook) {
    if (auto hooked = state->setup_hook(app); !hooked) {
      base::fatal("failed to set up the application: " + hooked.error());
    }
  }
  MSG message{};
  int code = 0;
  for (;;) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      code = static_cast<int>(message.wParam);
      break;
    }
    if (got < 0) {
      base::fatal("the message loop failed: " + base::win32::error_text(::GetLastError()));
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  // The last window is gone, or an exit was asked for. Work still under way is abandoned.
  std::fflush(nullptr);
  ::ExitProcess(static_cast<UINT>(code));
}

}  // namespace zarvo::shell::platform
