#include "update/package/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "update/package/private_files.h"
#include "update/update_error.h"

namespace zarvo::update {
namespace {

class Pipe {
 public:
  Pipe() {
    if (::pipe2(ends_, O_CLOEXEC) != 0) {
      ends_[0] = ends_[1] = -1;
    }
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool ok() const { return ends_[0] >= 0; }
  int read_end() const { return ends_[0]; }
  int write_end() const { return ends_[1]; }
  void close_read() { close_end(0); }
  void close_write() { close_end(1); }

 private:
  void close_end(int which) {
    if (ends_[which] >= 0) {
      ::close(ends_[which]);
      ends_[which] = -1;
    }
  }
  int ends_[2];
};

// After fork only async-signal-safe calls are made: the child hands its errno back through the
// pipe, whose write end closes by itself when exec succeeds.
[[noreturn]] void report_and_exit(int report_fd) {
  const int error = errno;
  [[maybe_unused]] const ssize_t written = ::write(report_fd, &error, sizeof error);
  ::_exit(127);
}

[[noreturn]] void run_installer(int report_fd, char* const* argv, char* const* shell_argv,
                                bool search_path) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  // The installer gets the standard streams and nothing else of ours (sockets, the web view's
  // descriptors); failure here only means older kernels, where exec keeps what it kept before.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  if (search_path) {
    ::execvp(argv[0], argv);
  } else {
    ::execv(argv[0], argv);
    // A script without an interpreter line runs under the shell, as execvp would do.
    if (errno == ENOEXEC) {
      ::execv(shell_argv[0], shell_argv);
    }
  }
  report_and_exit(report_fd);
}

}  // namespace

std::expected<void, UpdateError> launch_installer(const InstallerLaunch& launch) {
  std::vector<std::string> strings;
  strings.push_back(launch.file);
  strings.insert(strings.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv;
  for (auto& s : strings) {
    argv.push_back(s.data());
  }
  argv.push_back(nullptr);
  std::string shell = "/bin/sh";
  std::vector<char*> shell_argv{shell.data()};
  shell_argv.insert(shell_argv.end(), argv.begin(), argv.end());
  const bool search_path = launch.file.find('/') == std::string::npos;

  Pipe report;
  if (!report.ok()) {
    return std::unexpected(last_os_error());
  }
  const pid_t child = ::fork();
  if (child < 0) {
    return std::unexpected(last_os_error());
  }
  if (child == 0) {
    // A new session and a second fork: the installer belongs neither to this process nor to its
    // terminal, and is not left a zombie of ours.
    ::close(report.read_end());
    if (::setsid() < 0) {
      report_and_exit(report.write_end());
    }
    const pid_t installer = ::fork();
    if (installer < 0) {
      report_and_exit(report.write_end());
    }
    if (installer > 0) {
      ::_exit(0);
    }
    run_installer(report.write_end(), argv.data(), shell_argv.data(), search_path);
  }
  report.close_write();

  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int child_error = 0;
  ssize_t got = 0;
  do {
    got = ::read(report.read_end(), &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    return std::unexpected(io_error(std::generic_category().message(child_error)));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::unexpected(io_error("the installer could not be started"));
  }
  return {};
}

void exit_for_installer() {
  std::_Exit(0);
}

}  // namespace zarvo::update
