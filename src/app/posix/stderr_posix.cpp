#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "app/error_line.h"

namespace zarvo::app {
namespace {

// Whether the process was started with a standard error stream. A program started from the
// desktop may have descriptor 2 closed; a file the program opens later can then get that number,
// and a diagnostic written to "descriptor 2" would land in it. So this is decided once, before
// anything is opened.
const bool kStartedWithStderr = ::fcntl(STDERR_FILENO, F_GETFD) != -1;

// One write of the whole text.
void write_once(std::string_view text) {
  // Writing to a pipe whose reader has gone raises SIGPIPE, which would end the program. It is
  // blocked on this thread for the write, and one the write raised is taken back before the
  // thread's mask is restored.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  sigset_t pending_before;
  ::sigpending(&pending_before);

  ssize_t written = 0;
  do {
    written = ::write(STDERR_FILENO, text.data(), text.size());
  } while (written < 0 && errno == EINTR);

  if (written < 0 && errno == EPIPE && sigismember(&pending_before, SIGPIPE) == 0) {
    const timespec no_wait{};
    while (::sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

void write_to_stderr(std::string_view text) {
  if (kStartedWithStderr) {
    write_once(text);
  }
}

bool has_stderr() {
  return kStartedWithStderr;
}

}  // namespace zarvo::app
