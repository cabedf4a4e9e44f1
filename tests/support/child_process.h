#pragma once

// A program a test starts as its child, with an environment and standard streams of its own, and
// its exit status once it has ended.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarvo::testing {

// Changes to an environment: a value to set, or none to remove the variable.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The NUL-terminated array of pointers that exec takes, into strings that outlive the call.
std::vector<char*> exec_pointers(std::vector<std::string>& strings);

// A status from waitpid as the tests report it: the exit code, or -signal.
int exit_status(int wait_status);

// This process's environment with the changes made, as NAME=value strings: every variable a
// change names is dropped, then the values set are added in order.
std::vector<std::string> changed_environment(const EnvChanges& changes);

class ChildProcess {
 public:
  // Where the standard streams go; an empty path leaves the stream the test's own. Output files
  // are made afresh.
  struct Streams {
    std::filesystem::path in;
    std::filesystem::path out;
    std::filesystem::path err;
  };

  ChildProcess() = default;
  // A child still running is killed and waited for: no test leaves a process behind.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0], looked up on PATH when it names no folder; 0, or the error that kept it from
  // starting.
  int start(std::vector<std::string> argv, std::vector<std::string> environment,
            const Streams& streams);

  pid_t pid() const { return pid_; }
  // The exit status (or -signal) once the process has ended, within the timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  bool running();
  void kill() const;
  // Waits for the end however long it takes; for a process that was killed.
  void wait();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace zarvo::testing
