#include "base/fatal.h"

#include "base/os.h"

namespace zarvo::base {
namespace {
thread_local std::string t_name;
}

void set_thread_name(std::string_view name) {
  t_name = std::string(name);
  // The system may keep a shortened name; the full one stays in t_name.
  os::name_thread(t_name);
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
  os::fail_fast(report);
}

}  // namespace zarvo::base
