#include "support/threads.h"

#include <filesystem>
#include <iterator>

namespace zarvo::testing {

std::size_t thread_count() {
  // One entry per thread of the process.
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

}  // namespace zarvo::testing
