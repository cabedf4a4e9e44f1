#include "support/threads.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/wait.h"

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

namespace {

template <typename Count>
std::size_t down_to(std::size_t expected, Count count) {
  std::size_t now = 0;
  eventually(
      [&] {
        now = count();
        return now <= expected;
      },
      1s);
  return now;
}

}  // namespace

std::size_t thread_count_down_to(std::size_t expected) {
  return down_to(expected, [] { return thread_count(); });
}

std::size_t threads_named_down_to(std::string_view name, std::size_t expected) {
  return down_to(expected, [name] { return threads_named(name); });
}

}  // namespace zarvo::testing
