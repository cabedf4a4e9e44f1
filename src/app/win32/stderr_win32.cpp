#include <windows.h>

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

}  // namespace

bool has_stderr() {
  return kStartupStderr != nullptr && kStartupStderr != INVALID_HANDLE_VALUE;
}

// WriteFile on a pipe waits while the pipe is full, and an anonymous pipe cannot be asked whether
// it has room: the main thread's texts come here only from the queue's own thread.
void write_to_stderr(std::string_view text) {
  if (has_stderr()) {
    write_once(text);
  }
}

}  // namespace zarvo::app
