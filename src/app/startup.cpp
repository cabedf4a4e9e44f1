/*
 * Runs two start-up steps on threads of their own. The context is built on a POSIX thread with an
 * enlarged stack while the caller waits; the update is left to a detached thread that sleeps and
 * then queues the task on the shared worker pool.
 */
#include "app/startup.h"

#include <pthread.h>

#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#include "app/task_runtime.h"
#include "base/fatal.h"

namespace zarvo::app {
namespace {

// Lives on the waiting caller's stack; the thread reads make from it and writes result back.
struct ContextJob {
  std::function<shell::AppContext()> make;
  std::optional<shell::AppContext> result;
};

void* context_thread_main(void* arg) {
  base::set_thread_name("context-builder");
  auto* job = static_cast<ContextJob*>(arg);
  job->result.emplace(job->make());
  return nullptr;
}

}  // namespace

shell::AppContext build_context_on_large_stack(std::function<shell::AppContext()> make) {
  ContextJob job{std::move(make), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The pthread interface is used because std::thread has no way to set a stack size.
  int rc = pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread{};
  if (rc == 0) {
    rc = pthread_create(&thread, &attr, &context_thread_main, &job);
  }
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    base::fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  }
  // The join keeps job alive while the thread uses it and guarantees that result is filled before
  // it is read.
  pthread_join(thread, nullptr);
  return *std::move(job.result);
}

void start_deferred_update(shell::AppHandle app, UpdateTask task, std::chrono::nanoseconds delay) {
  // Catches only a failure to start the thread; what is thrown inside the thread does not arrive
  // here.
  try {
    std::thread([app = std::move(app), task = std::move(task), delay]() mutable {
      std::this_thread::sleep_for(delay);
      spawn_task([app = std::move(app), task = std::move(task)] { task(app); });
    }).detach();
  } catch (const std::system_error& e) {
    base::fatal(std::string("failed to spawn thread: ") + e.what());
  }
}

}  // namespace zarvo::app
