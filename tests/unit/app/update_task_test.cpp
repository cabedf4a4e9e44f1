#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>

#include "app/update_task.h"
#include "support/files.h"
#include "support/tools.h"

extern char** environ;

namespace zarvo::app {
namespace {

TEST(UpdatePrompt, AsksAboutTheCanonicalVersionWithTwoLabelsInstallFirst) {
  const access::MessageRequest prompt = update_prompt("1.15.0");
  EXPECT_EQ(prompt.title, "ZARVO TV 업데이트");
  EXPECT_EQ(prompt.message,
            "새 버전 1.15.0 이(가) 준비됐습니다.\n지금 설치하면 잠깐 닫혔다 다시 열립니다.");
  EXPECT_EQ(prompt.kind, access::MessageKind::kInfo);
  EXPECT_EQ(prompt.buttons.layout, access::ButtonLayout::kTwoLabels);
  EXPECT_EQ(prompt.buttons.labels[0], "지금 설치");
  EXPECT_EQ(prompt.buttons.labels[1], "나중에");
  EXPECT_FALSE(prompt.owner_window.has_value());
  // Only the first label installs; Escape on this layout gives the second.
  EXPECT_TRUE(access::is_yes(
      prompt.buttons,
      access::map_result(prompt.buttons, access::dialog_buttons(prompt.buttons).front().id)));
  EXPECT_FALSE(access::is_yes(prompt.buttons, access::map_result(prompt.buttons, std::nullopt)));
}

TEST(UpdateFailureLine, IsThePrefixTheErrorTextAndOneLineFeed) {
  const update::UpdateError error(update::UpdateError::Kind::kNoManifest,
                                  "Could not fetch a valid release JSON from the remote");
  EXPECT_EQ(update_failure_line(error),
            "[ZARVO TV] 업데이트를 확인하지 못했습니다: Could not fetch a valid release JSON "
            "from the remote\n");
}

constexpr std::string_view kProbeLine =
    "[ZARVO TV] 업데이트를 확인하지 못했습니다: The signature verification failed\n";

enum class StderrForm { kPipe, kPipeWithoutReader, kClosed };

struct ProbeRun {
  int status = -1;      // exit code, or -signal
  std::string piped;    // what arrived through the pipe
  std::string in_file;  // what landed in the file that took descriptor 2
};

ProbeRun run_probe(StderrForm form) {
  const testing::TempDir dir("zarvo-stderr-probe");
  const std::filesystem::path file = dir.path() / "stderr";
  std::string exe = STDERR_PROBE;
  std::string path = file.string();
  std::array<char*, 3> argv{exe.data(), path.data(), nullptr};
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  if (form == StderrForm::kPipeWithoutReader) {
    ::close(fds[0]);
    fds[0] = -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (form == StderrForm::kClosed) {
    posix_spawn_file_actions_addclose(&actions, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  }
  // The probe starts with SIGPIPE unblocked and at its default action, as a program started from
  // the desktop does.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &pipe_signal);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), environ), 0);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  ProbeRun run;
  if (fds[0] >= 0) {
    run.piped = testing::read_all(fds[0]);
    ::close(fds[0]);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  run.in_file = testing::read_file(file);
  return run;
}

TEST(WriteToStderr, WritesTheWholeLineOrDropsItQuietly) {
  struct Case {
    StderrForm form;
    std::string_view piped;
  };
  for (const Case& c : {Case{StderrForm::kPipe, kProbeLine},
                        Case{StderrForm::kPipeWithoutReader, ""}, Case{StderrForm::kClosed, ""}}) {
    SCOPED_TRACE(static_cast<int>(c.form));
    const ProbeRun run = run_probe(c.form);
    // A reader that went away must not take the program down with SIGPIPE.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.piped, c.piped);
    // Without standard error at start, descriptor 2 later belongs to some file of the program's.
    EXPECT_EQ(run.in_file, "");
  }
}

}  // namespace
}  // namespace zarvo::app
