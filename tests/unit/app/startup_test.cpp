/*
 * Exercises two startup helpers against real threads and processes: building the context on a
 * thread with a larger stack, and starting the update task after a delay. The second half measures
 * the delay with a steady clock, then uses a forked child to show that a process which ends early
 * takes the pending task with it.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/startup.h"
#include "shell/builder.h"

namespace zarvo::app {
namespace {

using Clock = std::chrono::steady_clock;

shell::AppHandle test_handle() {
  shell::Builder builder;
  config::BuildSettings settings{
      .version = config::kVersion, .service_host = "h", .maker_domain = "zarvo.tv"};
  auto app = shell::build(std::move(builder), {config::build_config(settings), {}});
  return app->handle();
}

TEST(ContextThread, HasAnEightMebibyteStack) {
  std::size_t stack = 0;
  // The size is read inside the callback because pthread_self() must name the thread doing the
  // work, not the test's own.
  shell::AppContext ctx = build_context_on_large_stack([&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    return shell::AppContext{};
  });
  // At least, not equal: the system may give a thread more stack than was asked for.
  EXPECT_GE(stack, kContextThreadStack);
}

TEST(ContextThread, HandsTheContextBack) {
  shell::AppContext ctx = build_context_on_large_stack([] {
    shell::AppContext c;
    c.compiled.config.identifier = "made.on.thread";
    return c;
  });
  EXPECT_EQ(ctx.compiled.config.identifier, "made.on.thread");
}

TEST(DeferredUpdate, HandsOverNoEarlierThanEightSeconds) {
  EXPECT_EQ(kUpdateDelay, std::chrono::seconds(8));
  std::mutex m;
  std::condition_variable cv;
  std::optional<Clock::time_point> ran;
  // Taken before the call, so the time spent starting the task cannot make the measured delay look
  // too short.
  const auto hook_time = Clock::now();
  start_deferred_update(test_handle(), [&](shell::AppHandle) {
    // Held through notify_all, so the waiting test cannot wake, return and destroy cv while it is
    // still being notified.
    std::lock_guard lock(m);
    ran = Clock::now();
    cv.notify_all();
  });
  std::unique_lock lock(m);
  // The predicate covers a task that ran before the wait began, and 20 seconds bounds the test if
  // it never runs.
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return ran.has_value(); }));
  EXPECT_GE(*ran - hook_time, std::chrono::seconds(8));
}

TEST(DeferredUpdate, NeverRunsWhenTheProcessEndsFirst) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The process end has to be real, so it happens in a child. The parent closes its own write end;
  // otherwise the read at the bottom would wait forever instead of seeing end of file.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    // Copied into the lambda by value, so the task does not depend on this stack frame.
    const int out = fds[1];
    start_deferred_update(
        test_handle(), [out](shell::AppHandle) { [[maybe_unused]] auto n = ::write(out, "x", 1); },
        std::chrono::milliseconds(300));
    ::_exit(0);  // the window closed before the delay was over
  }
  ::close(fds[1]);
  int status = 0;
  // An exit status of 0 shows that the child ended by its own _exit and not by a crash.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::usleep(600 * 1000);
  char c;
  EXPECT_EQ(::read(fds[0], &c, 1), 0);  // end of file: the task never wrote
  ::close(fds[0]);
}

}  // namespace
}  // namespace zarvo::app
