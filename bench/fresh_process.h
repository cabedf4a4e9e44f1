#pragma once

// A measurement run in a child process of its own, so that nothing of the benchmark's skews it.

#include <sys/wait.h>
#include <unistd.h>

namespace zarvo::bench {

// Runs `measure` in a fresh child process, so that what it measures (peak memory, first touches
// of memory, a start-up with nothing cached) is its own, and returns its result, a plain struct,
// through a pipe. A value-initialised result when the pipe cannot be made.
template <class Result, class Measure>
Result in_fresh_process(Measure measure) {
  int fds[2];
  if (::pipe(fds) != 0) {
    return {};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const Result r = measure();
    [[maybe_unused]] auto n = ::write(fds[1], &r, sizeof r);
    ::_exit(0);
  }
  ::close(fds[1]);
  Result r{};
  [[maybe_unused]] auto n = ::read(fds[0], &r, sizeof r);
  ::close(fds[0]);
  ::waitpid(child, nullptr, 0);
  return r;
}

}  // namespace zarvo::bench
