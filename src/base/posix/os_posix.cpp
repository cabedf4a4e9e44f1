#include <pthread.h>
#include <sodium.h>
#include <unistd.h>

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
  if (sodium_init() < 0) {
    return false;
  }
  randombytes_buf(bytes.data(), bytes.size());
  return true;
}

}  // namespace zarvo::base::os
