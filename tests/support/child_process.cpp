/*
 * Starts a program with posix_spawnp and collects its exit status with waitpid. A child can be
 * reaped only once, so whichever of running and wait sees the end stores it in status_, and both
 * return early from then on. wait_exit does its waiting by polling running.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>

#include "support/wait.h"

extern char** environ;

namespace zarvo::testing {

// The pointers go stale if the vector or its strings change afterwards.
std::vector<char*> exec_pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) {
    out.push_back(s.data());
  }
  out.push_back(nullptr);
  return out;
}

int exit_status(int wait_status) {
  // Exit code 3 gives 3; death by SIGKILL gives -9.
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -WTERMSIG(wait_status);
}

std::vector<std::string> changed_environment(const EnvChanges& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view var(*e);
    bool changed = false;
    for (const auto& [name, value] : changes) {
      // With the "=", a change to HOME leaves HOMEPAGE alone.
      changed = changed || var.starts_with(name + "=");
    }
    if (!changed) {
      env.emplace_back(var);
    }
  }
  for (const auto& [name, value] : changes) {
    if (value) {
      env.push_back(name + "=" + *value);
    }
  }
  return env;
}

ChildProcess::~ChildProcess() {
  // running() also reaps a child that has already ended, so only a live one is killed; wait() then
  // keeps it from staying a zombie.
  if (running()) {
    kill();
    wait();
  }
}

int ChildProcess::start(std::vector<std::string> argv, std::vector<std::string> environment,
                        const Streams& streams) {
  const std::vector<char*> raw_argv = exec_pointers(argv);
  const std::vector<char*> raw_env = exec_pointers(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!streams.in.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, streams.in.c_str(), O_RDONLY, 0);
  }
  const auto output = [&actions](int fd, const std::filesystem::path& path) {
    if (!path.empty()) {
      posix_spawn_file_actions_addopen(&actions, fd, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
    }
  };
  output(STDOUT_FILENO, streams.out);
  output(STDERR_FILENO, streams.err);
  const int spawned =
      posix_spawnp(&pid_, raw_argv[0], &actions, nullptr, raw_argv.data(), raw_env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // After a failed spawn pid_ has no defined value; -1 makes running, kill and wait do nothing.
    pid_ = -1;
  }
  return spawned;
}

std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds timeout) {
  eventually([this] { return !running(); }, timeout);
  return status_;
}

bool ChildProcess::running() {
  if (status_ || pid_ <= 0) {
    return false;
  }
  int st = 0;
  // With WNOHANG waitpid returns 0 while the child runs. Its pid means the child is now reaped,
  // and the status cannot be asked for again.
  if (::waitpid(pid_, &st, WNOHANG) == pid_) {
    status_ = exit_status(st);
    return false;
  }
  return true;
}

void ChildProcess::kill() const {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
  }
}

void ChildProcess::wait() {
  if (status_ || pid_ <= 0) {
    return;
  }
  int st = 0;
  if (::waitpid(pid_, &st, 0) == pid_) {
    status_ = exit_status(st);
  }
}

}  // namespace zarvo::testing
