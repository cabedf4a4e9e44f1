/*
 * Reads this process's arguments and executable path from /proc; an unreadable cmdline just leaves
 * the arguments empty, while a failed link read is kept as text in `executable`.
 */
#include "update/package/process_info.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace zarvo::update {

ProcessInfo current_process() {
  ProcessInfo info;
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string raw{std::istreambuf_iterator<char>(cmdline), {}};
  // Each argument ends with a NUL byte.
  for (std::size_t start = 0; start < raw.size();) {
    // Empty arguments are kept: "a\0\0b\0" gives "a", "" and "b".
    const std::size_t end = raw.find('\0', start);
    info.arguments.push_back(raw.substr(start, end - start));
    start = end == std::string::npos ? raw.size() : end + 1;
  }
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    info.executable = std::unexpected(ec.message());
  } else {
    info.executable = std::move(path);
  }
  return info;
}

}  // namespace zarvo::update
