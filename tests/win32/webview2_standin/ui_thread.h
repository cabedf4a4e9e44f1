#pragma once

// The thread that created an environment is its UI thread: the runtime delivers every completion
// and event there, from the thread's message loop and never from inside the call that asked for
// it. A message-only window on that thread carries the posted work and the control file's timer.

#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>

namespace zarvo::standin {

class UiThread {
 public:
  using Task = std::function<void()>;

  // The calling thread's, made on first use.
  static UiThread& current();

  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;
  ~UiThread();

  DWORD id() const { return thread_; }
  // Runs the task later, from this thread's message loop, after the tasks posted before it.
  void post(Task task);
  // Runs the task every `period` from the message loop; one such task per thread.
  void every(std::chrono::milliseconds period, Task task);
  // Runs the task once, from the message loop, when the delay has passed.
  void after(std::chrono::milliseconds delay, Task task);

 private:
  UiThread();
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run_one();

  DWORD thread_;
  HWND window_ = nullptr;
  std::mutex lock_;
  std::deque<Task> tasks_;
  Task periodic_;
  std::map<UINT_PTR, Task> delayed_;  // by timer id
  UINT_PTR next_delayed_;
};

// RPC_E_WRONG_THREAD, recorded with the method's name, when the caller is not on the thread
// `owner`, as the runtime answers calls from another thread; S_OK on the right one.
HRESULT on_thread(DWORD owner, std::string_view method);

// The module of the stand-in itself, for the window classes it registers.
HINSTANCE own_module();

}  // namespace zarvo::standin
