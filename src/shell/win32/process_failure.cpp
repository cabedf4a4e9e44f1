// The web view host's answer to the runtime's failing processes, by kind: a renderer that died or
// is stuck is reloaded, a browser process that ended takes the view with it and both are made
// again, and an engine that keeps dying gets the client's own error page, which the reload keys
// leave for one more try.

#include "shell/win32/process_failure.h"

#include <utility>

#include "base/win32/text.h"
#include "shell/error_page.h"
#include "shell/platform.h"
#include "shell/win32/backend.h"
#include "shell/win32/web_view_host.h"

namespace zarvo::shell::win32 {
namespace {

using base::win32::wide;

template <typename Interface, const IID& kIid>
using Handler = Callback<Interface, kIid>;

using ProcessFailed =
    Handler<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler>;
using SourceChanged =
    Handler<ICoreWebView2SourceChangedEventHandler, IID_ICoreWebView2SourceChangedEventHandler>;
using AcceleratorKey = Handler<ICoreWebView2AcceleratorKeyPressedEventHandler,
                               IID_ICoreWebView2AcceleratorKeyPressedEventHandler>;
using BrowserExited = Handler<ICoreWebView2BrowserProcessExitedEventHandler,
                              IID_ICoreWebView2BrowserProcessExitedEventHandler>;

bool key_is_down(int key) {
  return (::GetKeyState(key) & 0x8000) != 0;
}

}  // namespace

EngineFailure engine_failure(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      return EngineFailure::kBrowserExited;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      return EngineFailure::kRendererExited;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      return EngineFailure::kRendererUnresponsive;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED:
      // The runtime offers no reload of one frame; the page around it goes on.
      return EngineFailure::kFrameRendererExited;
    default:
      return EngineFailure::kHelperExited;
  }
}

bool UnresponsiveWatch::reported(Clock::time_point now) {
  if (!since_ || now - last_ >= kUnresponsiveGrace) {
    since_ = now;
  }
  last_ = now;
  if (now - *since_ < kUnresponsiveGrace) {
    return false;
  }
  since_.reset();
  return true;
}

void WebViewHost::watch_browser_exit() {
  browser_exit_.reset();
  const auto environment5 =
      environment_.query<ICoreWebView2Environment5>(IID_ICoreWebView2Environment5);
  if (!environment5) {
    return;
  }
  // The browser's end and what waits for it come in either order: whichever is second finds
  // the first noted here. The handler's own call is still on the stack when it runs, so what
  // waits runs after it has returned.
  auto watch = std::make_shared<BrowserExit>();
  EventRegistrationToken token{};
  if (SUCCEEDED(environment5->add_BrowserProcessExited(
          BrowserExited::make([watch](ICoreWebView2Environment*, auto*) {
            watch->exited = true;
            if (watch->then) {
              platform::post_to_main(std::exchange(watch->then, nullptr));
            }
            return S_OK;
          }).get(),
          &token))) {
    browser_exit_ = std::move(watch);
  }
}

void WebViewHost::after_browser_exit(std::function<void()> then) {
  // Made by the environment, it goes with it.
  not_found_.reset();
  auto watch = std::exchange(browser_exit_, nullptr);
  if (!watch || watch->exited) {
    environment_.reset();
    then();
    return;
  }
  // The environment is kept until then, for the event to come.
  watch->keep = environment_.query<ICoreWebView2Environment5>(IID_ICoreWebView2Environment5);
  environment_.reset();
  watch->then = [watch, then = std::move(then)] {
    watch->keep.reset();
    then();
  };
  run_after(kBrowserExitWaitMs, [watch] {
    if (watch->then) {
      std::exchange(watch->then, nullptr)();
    }
  });
}

HRESULT WebViewHost::connect_recovery() {
  std::weak_ptr<WebViewHost> weak = weak_from_this();
  EventRegistrationToken token{};
  const bool connected =
      succeeded(
          "ICoreWebView2::add_ProcessFailed",
          view_->add_ProcessFailed(ProcessFailed::make([weak](ICoreWebView2* sender, auto* args) {
                                     auto self = weak.lock();
                                     return self ? self->on_process_failed(sender, args) : S_OK;
                                   }).get(),
                                   &token)) &&
      succeeded("ICoreWebView2::add_SourceChanged",
                view_->add_SourceChanged(SourceChanged::make([weak](ICoreWebView2* sender, auto*) {
                                           auto self = weak.lock();
                                           if (self && sender == self->view_.get()) {
                                             self->on_source_changed();
                                           }
                                           return S_OK;
                                         }).get(),
                                         &token)) &&
      succeeded("ICoreWebView2Controller::add_AcceleratorKeyPressed",
                controller_->add_AcceleratorKeyPressed(
                    AcceleratorKey::make([weak](ICoreWebView2Controller*, auto* args) {
                      auto self = weak.lock();
                      return self ? self->on_accelerator_key(args) : S_OK;
                    }).get(),
                    &token));
  return connected ? S_OK : E_FAIL;
}

void WebViewHost::on_source_changed() {
  // The error page has no address of its own; the one that failed stays the one to go back to.
  if (error_page_) {
    return;
  }
  if (std::string source = text_of([&](LPWSTR* out) { return view_->get_Source(out); });
      !source.empty()) {
    shown_address_ = std::move(source);
  }
}

HRESULT WebViewHost::on_process_failed(ICoreWebView2* sender,
                                       ICoreWebView2ProcessFailedEventArgs* args) {
  // A view already let go of has nothing more to say.
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  if (sender != view_.get() || FAILED(args->get_ProcessFailedKind(&kind))) {
    return S_OK;
  }
  const EngineFailure failure = engine_failure(kind);
  const auto now = EngineRecovery::Clock::now();
  if (failure == EngineFailure::kRendererUnresponsive && !unresponsive_.reported(now)) {
    return S_OK;
  }
  const Recovery recovery = recovery_.decide(failure, now);
  if (recovery == Recovery::kNothing) {
    return S_OK;
  }
  // The document that asked the bridge something is gone: its answers are not delivered.
  ++document_;
  unresponsive_.reset();
  std::string address = shown_address_.empty() ? plan_.start_address : shown_address_;
  if (failure == EngineFailure::kBrowserExited) {
    // The view is closed already and every call on it fails. It is let go of once its handler
    // has returned; meanwhile the window's resizing and focus find no view to touch.
    auto dead = std::make_shared<std::pair<ComPtr<ICoreWebView2Controller>, ComPtr<ICoreWebView2>>>(
        std::move(controller_), std::move(view_));
    std::weak_ptr<WebViewHost> weak = weak_from_this();
    platform::post_to_main([weak, dead, recovery, address = std::move(address)] {
      dead->second.reset();
      dead->first.reset();
      if (auto self = weak.lock()) {
        self->recreate(recovery, address);
      }
    });
    return S_OK;
  }
  // A page stuck on the error page stays there until the viewer asks for another try.
  if (recovery == Recovery::kErrorPage || error_page_) {
    show_error_page(address);
  } else {
    view_->Reload();
  }
  return S_OK;
}

void WebViewHost::recreate(Recovery recovery, const std::string& address) {
  error_page_ = false;
  std::weak_ptr<WebViewHost> weak = weak_from_this();
  // The old browser process still holds the data folder: the new one starts once it has let go.
  after_browser_exit([weak, recovery, address] {
    if (auto self = weak.lock()) {
      self->error_page_on_creation_ = recovery == Recovery::kErrorPage;
      self->begin_creation(address);
    }
  });
}

void WebViewHost::show_error_page(const std::string& address) {
  error_page_ = true;
  shown_address_ = address;
  const std::string html = error_page_html(kEngineFailedText, address, plan_.error_page_background);
  // Should even this fail, the window keeps its dark background.
  if (view_) {
    view_->NavigateToString(wide(html).c_str());
  }
}

HRESULT WebViewHost::on_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
  // On a page of the service the runtime's own reload keys serve.
  if (!error_page_) {
    return S_OK;
  }
  COREWEBVIEW2_KEY_EVENT_KIND kind{};
  UINT key = 0;
  if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key)) ||
      (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN &&
       kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN)) {
    return S_OK;
  }
  const bool reload_key = key == VK_F5 || (key == 'R' && key_is_down(VK_CONTROL));
  if (!reload_key) {
    return S_OK;
  }
  // The runtime would only load the error page again.
  args->put_Handled(TRUE);
  COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
  if (SUCCEEDED(args->get_PhysicalKeyStatus(&status)) && status.WasKeyDown) {
    return S_OK;  // a key held down asks once
  }
  // The runtime waits for this handler before it goes on with the key: the page follows later.
  std::weak_ptr<WebViewHost> weak = weak_from_this();
  platform::post_to_main([weak] {
    if (auto self = weak.lock()) {
      self->retry();
    }
  });
  return S_OK;
}

void WebViewHost::retry() {
  if (!error_page_ || !view_) {
    return;
  }
  error_page_ = false;
  view_->Navigate(wide(shown_address_).c_str());
}

}  // namespace zarvo::shell::win32
