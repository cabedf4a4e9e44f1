#include "support/threads.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zarvo::testing {

std::size_t thread_count() {
  // One entry per thread of the process.
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

std::size_t threads_named(std::string_view name) {
  std::size_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    // A thread that ended since the folder was read has no name to read.
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) {
      ++count;
    }
  }
  return count;
}

}  // namespace zarvo::testing
