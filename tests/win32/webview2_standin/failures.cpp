// The runtime's processes failing under a web view, as the control file asks, and what the
// runtime then does by itself: ProcessFailed of the kind, a renderer that keeps being reported
// while it does not answer, a browser process whose end closes every view of it; and the
// accelerator keys, with the runtime's own reload when the host leaves them alone.

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "controller.h"
#include "event_args.h"
#include "record.h"
#include "text.h"
#include "webview.h"

namespace zarvo::standin {
namespace {

using namespace std::chrono_literals;

// "The ProcessFailed event will continue to be raised every few seconds until the renderer
// process has become responsive again."
constexpr auto kUnresponsiveReportPeriod = 3000ms;

}  // namespace

void WebView::raise_failure(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                            COREWEBVIEW2_PROCESS_FAILED_REASON reason, int exit_code) {
  record("processFailed", {{"kind", static_cast<int>(kind)},
                           {"reason", static_cast<int>(reason)},
                           {"tick", ::GetTickCount64()}});
  const auto args = make<ProcessFailedArgs>(kind, reason, exit_code);
  process_failed_.raise(this, args.get());
}

void WebView::page_process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                                 COREWEBVIEW2_PROCESS_FAILED_REASON reason, int exit_code) {
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
    // The renderer of the main frame is gone with its documents; the runtime shows its error
    // page in a new one, which answers.
    end_hang("rendererExited");
  }
  raise_failure(kind, reason, exit_code);
}

void WebView::page_hangs(std::chrono::milliseconds unresponsive_ms) {
  hang_ = ++hangs_;
  hang_started_ = ::GetTickCount64();
  hang_for_ = unresponsive_ms;
  report_hang(hang_);
}

void WebView::report_hang(UINT64 hang) {
  if (closed_ || hang_ != hang) {
    return;
  }
  const auto hung = std::chrono::milliseconds(::GetTickCount64() - hang_started_);
  record("unresponsive", {{"hungMs", hung.count()}});
  // The exit code of a process that still runs.
  raise_failure(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE,
                COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE, STILL_ACTIVE);
  if (hang_ != hang) {
    return;  // the host left the page meanwhile
  }
  const auto self = ComPtr<WebView>::share(this);
  if (hung + kUnresponsiveReportPeriod > hang_for_) {
    const auto left = hang_for_ > hung ? hang_for_ - hung : 0ms;
    ui_.after(left, [self, hang] {
      if (self->hang_ == hang) {
        self->end_hang("answered");
      }
    });
    return;
  }
  ui_.after(kUnresponsiveReportPeriod, [self, hang] { self->report_hang(hang); });
}

void WebView::end_hang(const char* cause) {
  if (hang_ != 0) {
    hang_ = 0;
    record("responsive", {{"cause", cause}});
  }
}

void WebView::page_crashes_browser(bool exited_first) {
  if (controller_ == nullptr) {
    record("noWebView", {{"why", "no controller"}});
    return;
  }
  controller_->environment().browser_fails(exited_first);
}

void WebView::browser_exits() {
  // Closed before the host hears of it: whatever the handler calls on the view fails.
  closed_ = true;
  end_hang("browserExited");
  raise_failure(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED,
                COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED, static_cast<int>(0xC0000005));
  close();
}

void WebView::page_presses_key(UINT key, bool ctrl) {
  if (controller_ == nullptr) {
    record("noWebView", {{"why", "no controller"}});
    return;
  }
  controller_->presses_key(key, ctrl);
}

void WebView::browser_reloads() {
  record("runtimeReload", {{"uri", utf8(source_)}});
  start_navigation(source_, /*user_initiated=*/true);
}

HRESULT WebView::Reload() {
  if (const HRESULT hr = usable("Reload"); FAILED(hr)) {
    return hr;
  }
  record("reload", {{"uri", utf8(source_)}, {"tick", ::GetTickCount64()}});
  start_navigation(source_, /*user_initiated=*/false);
  return S_OK;
}

HRESULT WebView::NavigateToString(LPCWSTR html) {
  if (const HRESULT hr = usable("NavigateToString"); FAILED(hr)) {
    return hr;
  }
  if (html == nullptr) {
    return E_INVALIDARG;
  }
  record("navigateToString", {{"html", utf8(html)}});
  // Such a document has no address of its own.
  start_navigation(L"about:blank", /*user_initiated=*/false);
  return S_OK;
}

void Controller::presses_key(UINT key, bool ctrl) {
  // The key's state as the UI thread sees it while the event runs, so that the host can ask
  // GetKeyState for Ctrl as it would for a real key.
  BYTE before[256] = {};
  ::GetKeyboardState(before);
  BYTE during[256];
  std::copy(std::begin(before), std::end(before), std::begin(during));
  const BYTE down = ctrl ? 0x80 : 0;
  during[VK_CONTROL] = during[VK_LCONTROL] = down;
  during[key & 0xff] = 0x80;
  ::SetKeyboardState(during);
  const auto args = make<AcceleratorKeyArgs>(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, key, false);
  accelerator_key_.raise(this, args.get());
  ::SetKeyboardState(before);
  record("key", {{"key", key}, {"ctrl", ctrl}, {"handled", args->handled()}});
  const bool reload_key = key == VK_F5 || (ctrl && key == 'R');
  if (!args->handled() && reload_key && !closed_) {
    webview_->browser_reloads();
  }
}

void Controller::browser_gone() {
  closed_ = true;
  record("closed", {{"byHost", false}, {"cause", "browserExited"}});
  view_.destroy();
  accelerator_key_.clear();
  webview_->browser_exits();
}

void Environment::browser_fails(bool exited_first) {
  record("browserFailed", {{"exitedFirst", exited_first}, {"tick", ::GetTickCount64()}});
  browser_exited_ = true;
  open_controllers_ = 0;
  // "In the case the browser process crashes, both BrowserProcessExited and ProcessFailed events
  // are raised, but the order is not guaranteed."
  if (exited_first) {
    raise_exited(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED);
  }
  std::vector<ComPtr<Controller>> open;
  for (Controller* controller : controllers_) {
    open.push_back(ComPtr<Controller>::share(controller));
  }
  controllers_.clear();
  for (const auto& controller : open) {
    controller->browser_gone();
  }
  if (!exited_first) {
    const auto self = ComPtr<Environment>::share(this);
    ui_.post([self] { self->raise_exited(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED); });
  }
}

}  // namespace zarvo::standin
