/*
 * Runs background tasks on a fixed pool of detached threads that share one locked queue. Tasks are
 * taken out in the order they were pushed, but two can run at once, so a later one may finish
 * first.
 */
#include "app/task_runtime.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/fatal.h"

namespace zarvo::app {
namespace {

constexpr unsigned kWorkers = 2;

class Runtime {
 public:
  // The mutex, condition and queue are already constructed when this body runs, so a worker may
  // use them at once.
  Runtime() {
    for (unsigned i = 0; i < kWorkers; ++i) {
      try {
        // Detached: the process may end while a task still waits on the network.
        std::thread([this, i] { work(i); }).detach();
      } catch (const std::system_error& e) {
        base::fatal(std::string("failed to spawn the task runtime's worker thread: ") + e.what());
      }
    }
  }

  void push(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
    }
    ready_.notify_one();
  }

 private:
  [[noreturn]] void work(unsigned index) {
    base::set_thread_name("task-worker-" + std::to_string(index));
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        // The predicate is tested before sleeping, so a task pushed while both workers were busy
        // is still found.
        ready_.wait(lock, [this] { return !queue_.empty(); });
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      // Runs with the lock released, so pushes and the other worker carry on. A task must not let
      // an exception escape, since that would end the process.
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace

void spawn_task(std::function<void()> task) {
  // Never destroyed: worker threads may outlive every static destructor.
  static Runtime* const runtime = new Runtime();
  runtime->push(std::move(task));
}

}  // namespace zarvo::app
