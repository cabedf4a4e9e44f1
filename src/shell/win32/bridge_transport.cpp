// The bridge's transport on Windows: what a page posts through the web view's message channel goes
// to the application's bridge handler, and each answer comes back to the document that asked.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/win32/text.h"
#include "shell/platform.h"
#include "shell/win32/web_view_host.h"

namespace zarvo::shell::win32 {

using base::win32::wide;

HRESULT WebViewHost::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  if (!state_.bridge_handler) {
    return S_OK;
  }
  std::string source = text_of([&](LPWSTR* out) { return args->get_Source(out); });
  // The page's own bridge posts only text. Anything else comes from some other script and is
  // not converted: it goes on empty, to be dropped by the bridge with its one line.
  std::string body = text_of([&](LPWSTR* out) { return args->TryGetWebMessageAsString(out); });
  const BridgeMessage message{label_, label_, std::move(source), std::move(body)};
  std::weak_ptr<WebViewHost> weak = weak_from_this();
  const std::uint64_t document = document_;
  // The answer may come from any thread; the web view is only touched on the main thread.
  state_.bridge_handler(message, [weak, document](std::string envelope) {
    platform::post_to_main([weak, document, envelope = std::move(envelope)] {
      auto self = weak.lock();
      if (self && self->view_ && self->document_ == document) {
        self->view_->PostWebMessageAsString(wide(envelope).c_str());
      }
    });
  });
  return S_OK;
}

}  // namespace zarvo::shell::win32
