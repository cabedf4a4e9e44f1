#include "shell/application.h"

#include <cstdio>
#include <future>

#include "base/fatal.h"
#include "shell/app_state.h"
#include "shell/platform.h"
#include "shell/single_instance.h"
#include "shell/window_plan.h"

namespace zarvo::shell {

const AppContext& AppHandle::context() const {
  return state_->context;
}

const config::PackageInfo& AppHandle::package() const {
  return state_->context.compiled.package;
}

const std::string& AppHandle::bridge_key() const {
  return state_->bridge_key;
}

void AppHandle::run_on_main(std::function<void()> work) const {
  platform::post_to_main(std::move(work));
}

void AppHandle::prepare_for_exit() const {
  // A round trip through the main loop: every change already queued reaches the web views
  // before they let go.
  std::promise<void> done;
  auto finished = done.get_future();
  platform::post_to_main([&done] {
    platform::release_web_views([&done] {
      // The installer starts the new version when it is done: that start must find no instance
      // to hand over to, however long this process takes to end.
      instance::release();
      done.set_value();
    });
  });
  finished.wait();
}

void AppHandle::resume_after_abandoned_exit() const {
  platform::post_to_main([] {
    instance::reclaim();
    platform::restore_web_views();
  });
}

void AppHandle::exit(int code) const {
  platform::post_to_main([code] { platform::end_event_loop(code); });
}

std::expected<void, ShellError> create_window(AppState& state, const config::WindowEntry& entry) {
  return platform::create_window(state, entry, plan_window(entry, platform::local_origin()));
}

void Application::run() && {
  platform::start(*state_);
  // A second start of the user's client brings the running one's window forward and ends, before
  // it has a window, a web view on the shared profile or an update check of its own.
  const auto bring_forward = [] { return platform::bring_to_front(); };
  if (instance::claim(state_->context.config().identifier, bring_forward) ==
      instance::Start::kHandedOver) {
    platform::end_process(0);
  }
  for (const auto& entry : state_->context.config().windows) {
    if (!entry.create) {
      continue;
    }
    if (auto created = create_window(*state_, entry); !created) {
      base::fatal("failed to set up the application: " + created.error().message());
    }
  }
  if (state_->setup_hook) {
    if (auto hooked = state_->setup_hook(*this); !hooked) {
      base::fatal("failed to set up the application: " + hooked.error().message());
    }
  }
  const int status = platform::run_event_loop();
  // A start from now on runs on its own rather than hand over to a process that is ending.
  instance::release();
  // The last window is gone, or an exit was asked for. Work still under way (an update check, the
  // deferred thread) is abandoned: the process ends without running static destructors under
  // their feet.
  std::fflush(nullptr);
  platform::end_process(status);
}

}  // namespace zarvo::shell
