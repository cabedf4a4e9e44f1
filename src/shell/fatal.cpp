#include "shell/fatal.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>

namespace zarvo::shell {
namespace {
thread_local std::string t_name;
}

void set_thread_name(std::string_view name) {
  t_name = std::string(name);
  // The kernel keeps at most 15 bytes; the full name stays in t_name.
  pthread_setname_np(pthread_self(), t_name.substr(0, 15).c_str());
}

std::string thread_name() {
  if (!t_name.empty()) {
    return t_name;
  }
  return "<unnamed>";
}

std::string fatal_report(std::string_view thread, std::string_view message,
                         const std::source_location& where) {
  return "thread '" + std::string(thread) + "' failed at " + where.file_name() + ":" +
         std::to_string(where.line()) + ":" + std::to_string(where.column()) + ":\n" +
         std::string(message) + "\n";
}

void fatal(std::string_view message, std::source_location where) {
  const std::string report = fatal_report(thread_name(), message, where);
  // One write, so the report is not interleaved with other threads' output.
  [[maybe_unused]] const auto n = ::write(STDERR_FILENO, report.data(), report.size());
  std::abort();
}

}  // namespace zarvo::shell
