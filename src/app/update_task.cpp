#include "app/update_task.h"

#include <exception>
#include <new>
#include <utility>

#include "access/native_dialog.h"
#include "config/build_settings.h"
#include "update/build_constants.h"
#include "update/package/download.h"
#include "update/package/install.h"
#include "update/package/process_info.h"

namespace zarvo::app {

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

update::CheckerEnvironment checker_environment(const shell::AppHandle& app) {
  const config::BuildSettings& settings = app.context().compiled.build;
  return update::CheckerEnvironment{
      .build = update::build_constants_from(settings),
      .extra_ca_pem = std::string(settings.extra_ca_pem),
      .process = update::current_process(),
      .pre_exit_hook = [app] { app.prepare_for_exit(); },
      .exit_abandoned_hook = [app] { app.resume_after_abandoned_exit(); },
      .package_rules = {.max_bytes = settings.max_package_bytes,
                        .binding = settings.require_bound_signature
                                       ? update::BindingRule::kRequired
                                       : update::BindingRule::kWhenPresent,
                        .platform_keys = {}},
  };
}

namespace {

void run_update_steps(const config::UpdaterConfig& config, const config::PackageInfo& package,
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

}  // namespace

void run_update(const config::UpdaterConfig& config, const config::PackageInfo& package,
                update::CheckerEnvironment environment, const AskUser& ask,
                const std::function<void(const update::UpdateError&)>& report) {
  // The task's boundary: whatever escapes the steps (running out of memory while a hostile
  // server streams an endless answer, say) ends this attempt as one error line, never the
  // program. By the time it gets here, the memory of the abandoned attempt is free again.
  const auto failed = [&](std::string text) {
    try {
      report(update::UpdateError(update::UpdateError::Kind::kIo, std::move(text)));
    } catch (...) {
      // Nothing left to say it with; the program carries on regardless.
    }
  };
  try {
    run_update_steps(config, package, std::move(environment), ask, report);
  } catch (const std::bad_alloc&) {
    failed("out of memory");
  } catch (const std::exception& e) {
    failed(std::string("unexpected failure: ") + e.what());
  } catch (...) {
    failed("unexpected failure");
  }
}

UpdateTask make_update_task(AskerFor asker_for) {
  return [asker_for = std::move(asker_for)](shell::AppHandle app) {
    // The updater service's setup checked these settings while the application was built.
    run_update(
        app.config().plugins.updater, app.package(), checker_environment(app), asker_for(app),
        [](const update::UpdateError& error) { write_to_stderr(update_failure_line(error)); });
  };
}

}  // namespace zarvo::app
