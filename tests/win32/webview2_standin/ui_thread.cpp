/*
 * Runs tasks from a thread's message loop by way of a hidden window. post queues a task and sends
 * a message, and window_proc answers each such message by running one task; timers reach the same
 * procedure, where the id tells the periodic task from the delayed ones. Only tasks_ is guarded by
 * lock_, so every and after belong on the owning thread. Nothing runs unless that thread pumps
 * messages.
 */
#include "ui_thread.h"

#include <memory>
#include <string>
#include <utility>

#include "record.h"

namespace zarvo::standin {
namespace {

constexpr UINT kRunTask = WM_APP + 1;
constexpr UINT_PTR kTimerId = 1;
// The one-shot timers take the ids from here on.
constexpr UINT_PTR kFirstDelayedId = 2;
constexpr wchar_t kClassName[] = L"ZarvoStandinUiThread";

}  // namespace

HINSTANCE own_module() {
  // Looked up by an address inside this module, since a null name would give the program's
  // executable instead. The reference count is left alone, so there is nothing to release.
  HMODULE module = nullptr;
  ::GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&own_module), &module);
  return module;
}

HRESULT on_thread(DWORD owner, std::string_view method) {
  if (::GetCurrentThreadId() == owner) {
    return S_OK;
  }
  record("wrongThread", {{"method", std::string(method)}});
  return RPC_E_WRONG_THREAD;
}

UiThread& UiThread::current() {
  // Destroyed when its thread ends, on that thread, as its window must be.
  thread_local std::unique_ptr<UiThread> mine(new UiThread());
  return *mine;
}

UiThread::UiThread() : thread_(::GetCurrentThreadId()), next_delayed_(kFirstDelayedId) {
  // The window class is registered once per process, while each thread makes its own window.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &UiThread::window_proc;
    wc.hInstance = own_module();
    wc.lpszClassName = kClassName;
    return ::RegisterClassExW(&wc) != 0;
  }();
  if (registered) {
    window_ = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                own_module(), this);
  }
}

UiThread::~UiThread() {
  if (window_ != nullptr) {
    ::DestroyWindow(window_);
  }
}

void UiThread::post(Task task) {
  {
    const std::scoped_lock hold(lock_);
    tasks_.push_back(std::move(task));
  }
  ::PostMessageW(window_, kRunTask, 0, 0);
}

void UiThread::every(std::chrono::milliseconds period, Task task) {
  periodic_ = std::move(task);
  ::SetTimer(window_, kTimerId, static_cast<UINT>(period.count()), nullptr);
}

void UiThread::after(std::chrono::milliseconds delay, Task task) {
  // Ids only count up from 2, so a delayed task never takes the periodic timer's id.
  const UINT_PTR id = next_delayed_++;
  delayed_.emplace(id, std::move(task));
  ::SetTimer(window_, id, static_cast<UINT>(delay.count()), nullptr);
}

void UiThread::run_one() {
  Task task;
  {
    const std::scoped_lock hold(lock_);
    if (tasks_.empty()) {
      return;
    }
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  // Run after the lock is released, so that the task may itself call post without deadlock.
  task();
}

LRESULT CALLBACK UiThread::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Null until WM_NCCREATE has stored the pointer; messages before that get the default handling.
  auto* self = reinterpret_cast<UiThread*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr && message == kRunTask) {
    self->run_one();
    return 0;
  }
  if (self != nullptr && message == WM_TIMER && wparam == kTimerId && self->periodic_) {
    self->periodic_();
    return 0;
  }
  if (self != nullptr && message == WM_TIMER) {
    if (const auto found = self->delayed_.find(wparam); found != self->delayed_.end()) {
      ::KillTimer(window, wparam);
      // A window timer repeats until killed, and the task may call after or pump messages, so the
      // timer and the map entry are both gone before it runs.
      const Task task = std::move(found->second);
      self->delayed_.erase(found);
      task();
      return 0;
    }
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace zarvo::standin
