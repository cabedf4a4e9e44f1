#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "app/error_line.h"

namespace zarvo::app {
namespace {

// A windowed program started from the desktop has no standard error handle; one started with
// its error output redirected has it from the start. Taken once, before the program opens
// anything of its own.
const HANDLE kStartupStderr = ::GetStdHandle(STD_ERROR_HANDLE);

void write_once(std::string_view text) {
  // A pipe whose reader has gone fails the write (ERROR_NO_DATA); there is no signal to stop.
  DWORD written = 0;
  ::WriteFile(kStartupStderr, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// WriteFile on a pipe waits while the pipe is full, and an anonymous pipe cannot be asked whether
// it has room. So the main thread's texts are handed to one thread of their own that does the
// writing; while kQueued texts wait for it, more are dropped.
class QueuedWriter {
 public:
  void offer(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= kQueued) {
      return;
    }
    queue_.emplace_back(text);
    if (!started_) {
      started_ = true;
      std::thread([this] { run(); }).detach();
    }
    wake_.notify_one();
  }

 private:
  static constexpr std::size_t kQueued = 64;

  [[noreturn]] void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return !queue_.empty(); });
      const std::string text = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      write_once(text);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  bool started_ = false;
};

bool has_stderr() {
  return kStartupStderr != nullptr && kStartupStderr != INVALID_HANDLE_VALUE;
}

}  // namespace

void write_to_stderr(std::string_view text) {
  if (has_stderr()) {
    write_once(text);
  }
}

void write_to_stderr_at_once(std::string_view text) {
  if (has_stderr()) {
    // Never destroyed: its thread may still be writing when the process ends.
    static auto* const writer = new QueuedWriter;
    writer->offer(text);
  }
}

}  // namespace zarvo::app
