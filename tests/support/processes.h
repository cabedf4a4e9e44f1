#pragma once

// The machine's processes as /proc shows them, for tests and benchmarks that follow a program
// into the processes it starts (the engine's web processes above all): who is whose parent, a
// process's tree, its status fields, its resident memory and its environment.

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::testing {

// The fields of /proc/PID/stat after the program's name, from the state (field 3) on; empty when
// the process is gone. The name comes in parentheses and may hold spaces and parentheses itself,
// so the fields start after the last ')'.
std::vector<std::string> stat_fields(pid_t pid);

// Every running process and its parent.
std::map<pid_t, pid_t> process_parents();

// The pid, then every descendant of it.
std::vector<pid_t> process_tree(pid_t root);

// The engine's web processes among the descendants of `root`.
std::vector<pid_t> web_processes(pid_t root);

// The process's resident memory in KiB (VmRSS); 0 when the process is gone.
std::size_t resident_kib(pid_t pid);

// The process's environment as NAME=value entries; empty when it cannot be read.
std::vector<std::string> process_environment(pid_t pid);

}  // namespace zarvo::testing
