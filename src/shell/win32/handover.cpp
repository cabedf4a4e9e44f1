#include "shell/win32/handover.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/platform.h"

namespace zarvo::shell::win32 {
namespace {

// The hosts that exist, for the hand-over to an installer. Main thread only.
std::vector<std::weak_ptr<WebViewHost>>& live_hosts() {
  static std::vector<std::weak_ptr<WebViewHost>> hosts;
  return hosts;
}

}  // namespace

void enrol_for_handover(const std::shared_ptr<WebViewHost>& host) {
  live_hosts().push_back(host);
}

void WebViewHost::release(std::function<void()> done) {
  if (!controller_) {
    done();
    return;
  }
  // The error page stands in for the address it was shown for, which is kept.
  if (!error_page_) {
    shown_address_ = text_of([&](LPWSTR* out) { return view_->get_Source(out); });
  }
  released_for_exit_ = true;
  controller_->Close();
  view_.reset();
  controller_.reset();
  after_browser_exit(std::move(done));
}

void WebViewHost::restore() {
  // Only what the hand-over let go of comes back: a view the page closed stays closed.
  if (!std::exchange(released_for_exit_, false)) {
    return;
  }
  const std::string address = shown_address_.empty() ? plan_.start_address : shown_address_;
  // On failure the window stays as it is, dark and empty; the program keeps running.
  static_cast<void>(run_creation(address));
}

}  // namespace zarvo::shell::win32

namespace zarvo::shell::platform {

void release_web_views(std::function<void()> done) {
  auto& hosts = win32::live_hosts();
  std::erase_if(hosts, [](const auto& weak) { return weak.expired(); });
  auto left = std::make_shared<std::size_t>(hosts.size() + 1);
  auto finish = std::make_shared<std::function<void()>>(std::move(done));
  const auto one_done = [left, finish] {
    if (--*left == 0) {
      (*finish)();
    }
  };
  for (const auto& weak : hosts) {
    weak.lock()->release(one_done);
  }
  one_done();
}

void restore_web_views() {
  for (const auto& weak : win32::live_hosts()) {
    if (auto host = weak.lock()) {
      host->restore();
    }
  }
}

}  // namespace zarvo::shell::platform
