// What a page does in the web view, as the control file's commands ask: the events the host sees
// when a page posts a message, calls window.close(), enters or leaves full screen, navigates by
// itself, or when its server shows a certificate that does not verify.

#include <string>
#include <vector>

#include "certificate.h"
#include "event_args.h"
#include "record.h"
#include "text.h"
#include "webview.h"

namespace zarvo::standin {

void WebView::page_posts_message(const std::string& source, const std::string& json,
                                 const std::optional<std::string>& text) {
  // With web messages switched off the page has no chrome.webview to post with.
  if (!settings_->web_messages_enabled()) {
    record("undelivered", {{"reason", "IsWebMessageEnabled"}});
    return;
  }
  const auto args = make<WebMessageArgs>(source, json, text);
  message_received_.raise(this, args.get());
}

void WebView::page_closes() {
  close_requested_.raise(this, static_cast<IUnknown*>(nullptr));
}

void WebView::page_sets_fullscreen(bool on) {
  // The event tells of a change: asking for the state the page is in already changes nothing.
  if (fullscreen_ == on) {
    record("fullscreenUnchanged", {{"on", on}});
    return;
  }
  fullscreen_ = on;
  fullscreen_changed_.raise(this, static_cast<IUnknown*>(nullptr));
}

void WebView::page_navigates(const std::string& uri) {
  start_navigation(wide(uri), /*user_initiated=*/true);
}

void WebView::page_meets_certificate(const std::string& uri, const std::string& pem,
                                     const std::vector<std::string>& chain) {
  const auto certificate = make<Certificate>(pem, chain);
  const auto args = make<CertificateErrorArgs>(uri, certificate);
  certificate_error_.raise(this, args.get());
  // The callback lives in the arguments object, so it names it without holding it.
  args->when_settled([settled = args.get(), uri] {
    record("certificateAction", {{"uri", uri}, {"action", static_cast<int>(settled->action())}});
  });
}

}  // namespace zarvo::standin
