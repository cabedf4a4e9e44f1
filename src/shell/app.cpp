#include "shell/app.h"

#include "shell/app_state.h"
#include "shell/platform.h"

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

std::shared_ptr<void> AppHandle::service_state(std::string_view service) const {
  for (const auto& s : state_->services) {
    if (s.registration.name == service) {
      return s.state;
    }
  }
  return nullptr;
}

void AppHandle::run_on_main(std::function<void()> work) const {
  platform::post_to_main(std::move(work));
}

void AppHandle::prepare_for_exit() const {
  platform::prepare_for_exit(*state_);
}

void AppHandle::exit(int code) const {
  platform::request_exit(code);
}

void Application::run() && {
  auto state = state_;
  platform::run(std::move(state), *this);
}

}  // namespace zarvo::shell
