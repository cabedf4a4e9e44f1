#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>

#include "base/os.h"

namespace zarvo::base::os {

void name_thread(const std::string& name) {
  // The kernel keeps at most 15 bytes.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void fail_fast(std::string_view report) {
  [[maybe_unused]] const auto n = ::write(STDERR_FILENO, report.data(), report.size());
  std::abort();
}

bool secure_random(std::span<unsigned char> bytes) {
  // The kernel's source, which blocks only until it has been seeded once after boot. A signal
  // may cut a call short, and a large request may come back in parts.
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    filled += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace zarvo::base::os
