#include "app/update_task.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "access/native_dialog.h"
#include "app/services.h"
#include "config/build_settings.h"
#include "shell/fatal.h"
#include "update/build_constants.h"
#include "update/download.h"
#include "update/install.h"
#include "update/process_info.h"

namespace zarvo::app {
namespace {

// Whether the process was started with a standard error stream. A program started from the
// desktop may have descriptor 2 closed; a file the program opens later can then get that number,
// and a diagnostic written to "descriptor 2" would land in it. So this is decided once, before
// anything is opened.
const bool kStartedWithStderr = ::fcntl(STDERR_FILENO, F_GETFD) != -1;

}  // namespace

access::MessageRequest update_prompt(std::string_view version) {
  return access::MessageRequest{
      .title = "ZARVO TV 업데이트",
      .message = "새 버전 " + std::string(version) +
                 " 이(가) 준비됐습니다.\n지금 설치하면 잠깐 닫혔다 다시 열립니다.",
      .kind = access::MessageKind::kInfo,
      .buttons = access::MessageButtons::labels_of("지금 설치", "나중에"),
      .owner_window = std::nullopt,
  };
}

AskUser dialog_asker(const shell::AppHandle& app) {
  return [app](const access::MessageRequest& request) {
    return access::ask_message_dialog(app, request);
  };
}

std::string update_failure_line(const update::UpdateError& error) {
  return std::string(kUpdateFailurePrefix) + error.message() + "\n";
}

void write_to_stderr(std::string_view text) {
  if (!kStartedWithStderr) {
    return;
  }
  // Writing to a pipe whose reader has gone raises SIGPIPE, which would end the program. It is
  // blocked on this thread for the write, and one the write raised is taken back before the
  // thread's mask is restored.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  sigset_t pending_before;
  ::sigpending(&pending_before);

  ssize_t written = 0;
  do {
    written = ::write(STDERR_FILENO, text.data(), text.size());
  } while (written < 0 && errno == EINTR);

  if (written < 0 && errno == EPIPE && sigismember(&pending_before, SIGPIPE) == 0) {
    const timespec no_wait{};
    while (::sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

update::CheckerEnvironment checker_environment(const shell::AppHandle& app) {
  const config::BuildSettings& settings = config::compiled_settings();
  return update::CheckerEnvironment{
      .build = update::build_constants_from(settings),
      .extra_ca_pem = std::string(settings.extra_ca_pem),
      .process = update::current_process(),
      .pre_exit_hook = [app] { app.prepare_for_exit(); },
  };
}

void run_update(const config::UpdaterConfig& config, const config::PackageInfo& package,
                update::CheckerEnvironment environment, const AskUser& ask,
                const std::function<void(const update::UpdateError&)>& report) {
  auto checker = update::UpdateChecker::create(config, package, std::move(environment));
  if (!checker) {
    report(checker.error());
    return;
  }
  auto found = checker->check();
  if (!found) {
    report(found.error());
    return;
  }
  if (!found->has_value()) {
    return;
  }
  const update::PendingUpdate& pending = **found;
  // Progress is not shown; the prompt comes only once the package is here and verified.
  auto bytes = update::download(
      pending, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
  if (!bytes) {
    report(bytes.error());
    return;
  }
  if (!ask(update_prompt(pending.version))) {
    return;
  }
  // Returns only when the installer could not be started.
  report(update::install(*bytes, pending));
}

UpdateTask make_update_task(AskerFor asker_for) {
  return [asker_for = std::move(asker_for)](shell::AppHandle app) {
    const auto config = app.state<config::UpdaterConfig>(kUpdaterService);
    if (!config) {
      shell::fatal("the updater service was registered without its settings");
    }
    run_update(
        *config, app.package(), checker_environment(app), asker_for(app),
        [](const update::UpdateError& error) { write_to_stderr(update_failure_line(error)); });
  };
}

}  // namespace zarvo::app
