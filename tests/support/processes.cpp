#include "support/processes.h"

#include <filesystem>
#include <sstream>

#include "support/files.h"

namespace zarvo::testing {
namespace {

std::string proc_file(pid_t pid, const char* name) {
  return read_file("/proc/" + std::to_string(pid) + "/" + name);
}

// The kernel names a web process after its program, cut to 15 characters.
constexpr std::string_view kWebProcessName = "WebKitWebProces";

}  // namespace

std::vector<std::string> stat_fields(pid_t pid) {
  const std::string stat = proc_file(pid, "stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) {
    return {};
  }
  std::istringstream rest(stat.substr(close + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) {
    fields.push_back(field);
  }
  return fields;
}

std::size_t resident_kib(pid_t pid) {
  std::istringstream status(proc_file(pid, "status"));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) {
      return std::stoul(line.substr(6));
    }
  }
  return 0;
}

std::map<pid_t, pid_t> process_parents() {
  std::map<pid_t, pid_t> parent;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const pid_t pid = std::stoi(name);
    // A process that ended since the folder was listed has no fields left.
    if (const auto fields = stat_fields(pid); fields.size() > 1) {
      parent[pid] = std::stoi(fields[1]);
    }
  }
  return parent;
}

std::vector<pid_t> process_tree(pid_t root) {
  const auto parent = process_parents();
  std::vector<pid_t> out{root};
  for (std::size_t i = 0; i < out.size(); ++i) {
    for (const auto& [pid, ppid] : parent) {
      if (ppid == out[i]) {
        out.push_back(pid);
      }
    }
  }
  return out;
}

std::vector<pid_t> web_processes(pid_t root) {
  std::vector<pid_t> found;
  for (const pid_t pid : process_tree(root)) {
    if (pid != root && proc_file(pid, "comm").starts_with(kWebProcessName)) {
      found.push_back(pid);
    }
  }
  return found;
}

std::vector<std::string> process_environment(pid_t pid) {
  std::istringstream env(proc_file(pid, "environ"));
  std::vector<std::string> entries;
  for (std::string entry; std::getline(env, entry, '\0');) {
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace zarvo::testing
