// Writes one update failure line the way the program does. With a path argument it first opens
// that file, which takes descriptor 2 when the probe was started without standard error.
#include <fcntl.h>
#include <unistd.h>

#include "app/update_task.h"

int main(int argc, char** argv) {
  if (argc > 1 && ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) < 0) {
    return 2;
  }
  zarvo::app::write_to_stderr(zarvo::app::update_failure_line(zarvo::update::UpdateError(
      zarvo::update::UpdateError::Kind::kSignature, "The signature verification failed")));
  return 0;
}
