#include "shell/gtk/top_navigation.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "shell/gtk/client_world.h"
#include "shell/gtk/top_navigation_rule.h"
#include "shell/gtk/view_state.h"

namespace zarvo::shell::gtk {
namespace {

// Like the playback watcher's, this script and its channel live in the client's own script
// world: no page script can post a report, and a frame's page cannot fake a use of itself (it
// can dispatch events, but only the viewer's own are trusted).
constexpr const char* kChannel = "zarvoFrames";
// An origin is a few dozen bytes, a host at most 253.
constexpr std::size_t kMaxReport = 512;

constexpr const char* kScript = R"js((() => {
  if (window.top === window) return;
  const channel = window.webkit && window.webkit.messageHandlers &&
                  window.webkit.messageHandlers.zarvoFrames;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const origin = self.origin;
  post(stringify({ origin, used: false }));
  const types = ["pointerdown", "mousedown", "keydown", "touchstart"];
  const used = (event) => {
    if (!event.isTrusted) return;
    for (const type of types) removeEventListener(type, used, true);
    post(stringify({ origin, used: true }));
  };
  for (const type of types) addEventListener(type, used, true);
})();)js";

std::string registrable_domain(std::string_view host) {
  const std::string name(host);
  const char* domain = soup_tld_get_base_domain(name.c_str(), nullptr);
  return domain != nullptr ? domain : "";
}

// Whether a navigation is the top document's or a frame's own, the engine tells only once the
// response is there; the request still names the initiator by its Referer then. What only the
// navigation's start tells (the viewer's gesture, a reload or a step in the history, a load of
// the client's own) is noted by its address until then.
class TopNavigationGuard {
 public:
  explicit TopNavigationGuard(WebKitWebView* view) : view_(view) {}

  void on_action(WebKitNavigationAction* action) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr) {
      return;
    }
    const std::string destination(uri);
    const auto kind = webkit_navigation_action_get_navigation_type(action);
    const bool own = own_load_ == destination;
    if (own) {
      own_load_.clear();
    }
    std::erase(asked_for_, destination);
    if (own || kind == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD ||
        kind == WEBKIT_NAVIGATION_TYPE_RELOAD || webkit_navigation_action_is_user_gesture(action)) {
      // A page can crowd notes out (a frame that reloads itself again and again), which only
      // ever makes a navigation it did not start count as one without the viewer.
      if (asked_for_.size() == kMaxNotes) {
        asked_for_.pop_front();
      }
      asked_for_.push_back(destination);
    }
  }

  bool refuses(WebKitURIRequest* request) const {
    const char* uri = webkit_uri_request_get_uri(request);
    if (uri == nullptr) {
      return false;
    }
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* referrer =
        headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    const TopNavigation navigation{
        .destination = uri,
        .referrer = referrer != nullptr ? std::optional<std::string_view>(referrer) : std::nullopt,
        .user_gesture = std::ranges::find(asked_for_, std::string_view(uri)) != asked_for_.end(),
    };
    return judge_top_navigation(navigation, top_url_, frames_, &registrable_domain) ==
           TopNavigationVerdict::kBlock;
  }

  void on_committed() {
    const char* uri = webkit_web_view_get_uri(view_);
    top_url_ = uri != nullptr ? uri : "";
    frames_.clear();
    // What was asked for from the document before belongs to it.
    asked_for_.clear();
  }
  void forget_frames() { frames_.clear(); }
  void on_frame(const std::string& origin, bool used) { frames_.seen(origin, used); }
  void expect(std::string address) { own_load_ = std::move(address); }

 private:
  static constexpr std::size_t kMaxNotes = 64;

  WebKitWebView* view_;
  std::string top_url_;
  FrameOrigins frames_;
  std::deque<std::string> asked_for_;
  std::string own_load_;
};

constexpr const char* kGuardKey = "zarvo-top-navigation";

TopNavigationGuard* guard_of(gpointer view) {
  return kept_on_view<TopNavigationGuard>(view, kGuardKey);
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  auto* guard = guard_of(view);
  if (guard == nullptr) {
    return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    guard->on_action(webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
        guard->refuses(webkit_response_policy_decision_get_request(response))) {
      // The page stays as it was; the engine reports the load as interrupted, which shows
      // nothing.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    if (auto* guard = guard_of(view); guard != nullptr) {
      guard->on_committed();
    }
  }
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  if (auto* guard = guard_of(view); guard != nullptr) {
    guard->forget_frames();
  }
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
  const auto message = read_client_report(result, kMaxReport);
  if (!message.is_object() || !message.contains("origin") || !message["origin"].is_string() ||
      !message.contains("used") || !message["used"].is_boolean()) {
    return;
  }
  if (auto* guard = guard_of(view); guard != nullptr) {
    guard->on_frame(message["origin"].get<std::string>(), message["used"].get<bool>());
  }
}

}  // namespace

void add_frame_origin_script(WebKitUserContentManager* manager) {
  add_client_script(manager, kScript, kChannel);
}

void guard_top_navigation(WebKitWebView* view) {
  keep_on_view(view, kGuardKey, std::make_unique<TopNavigationGuard>(view));
  listen_on_client_channel(view, kChannel, G_CALLBACK(on_message));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), nullptr);
}

void expect_own_load(WebKitWebView* view, const std::string& address) {
  if (auto* guard = guard_of(view); guard != nullptr) {
    guard->expect(address);
  }
}

}  // namespace zarvo::shell::gtk
