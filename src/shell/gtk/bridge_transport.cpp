#include "shell/gtk/bridge_transport.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "shell/gtk/client_world.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/view_state.h"
#include "shell/platform.h"

namespace zarvo::shell::gtk {
namespace {

// The native channel, which only the relay below can see.
constexpr const char* kBridgeChannel = "zarvo";

// The relay between the page's bridge and the native channel, in the top frame's document.
// The bridge hands a call's text over as the detail of a "zarvo-bridge-call" event on the window;
// the relay's listener, registered before any page script runs, is the first to hear it and the
// last: no page listener sees the call. Only text crosses, cut just past the bridge's size limit
// so that a longer text is still refused as too long: a posted object would be turned into a
// value of this process before anything could refuse it. In front of the text the relay puts the
// calling document's URL, read from its own view of the document, which no page script can
// replace, and a line feed. The answer envelope comes back as the detail of a
// "zarvo-bridge-answer" event on the same window.
constexpr std::string_view kRelayScript = R"js((() => {
  const channel = window.webkit.messageHandlers.zarvo;
  const post = channel.postMessage.bind(channel);
  const limit = @LIMIT@;
  addEventListener("zarvo-bridge-call", (event) => {
    event.stopImmediatePropagation();
    const detail = event.detail;
    const body = typeof detail === "string" ? detail.slice(0, limit + 1) : "";
    post(document.URL + "\n" + body).then((envelope) => {
      dispatchEvent(new CustomEvent("zarvo-bridge-answer", {detail: envelope}));
    });
  }, true);
})();)js";

std::string relay_script() {
  std::string script(kRelayScript);
  const std::string_view marker = "@LIMIT@";
  script.replace(script.find(marker), marker.size(), std::to_string(kMaxBridgeMessageBytes));
  return script;
}

// Who a view's messages come from, alive as long as the view.
struct Endpoint {
  AppState* state;
  std::string window_label;
  std::string webview_label;
};

constexpr const char* kEndpointKey = "zarvo-view";

// Holds the engine's reply object until the handler answers. An answer may come from another
// thread; it is carried to the main thread. A call that is never answered is released with a
// "dropped" answer, which the page's bridge keeps pending forever.
class ReplySlot {
 public:
  // The reply value is made in the script context the message came from: a context of its own
  // per reply would start and tear down a whole script engine each time.
  ReplySlot(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(add_ref(context)) {}
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;
  ~ReplySlot() {
    if (reply_ != nullptr) {
      send(R"({"dropped":true})");
    }
  }

  void send(std::string text) {
    WebKitScriptMessageReply* reply = std::exchange(reply_, nullptr);
    if (reply == nullptr) {
      return;  // answered already
    }
    // The work carrying the answer is copied into the main loop's queue, so it holds the
    // context's reference bare and takes it back when it runs.
    JSCContext* context = context_.release();
    auto deliver = [reply, context, text = std::move(text)] {
      GObjectPtr<JSCContext> owned(context);
      GObjectPtr<JSCValue> value(jsc_value_new_string(context, text.c_str()));
      webkit_script_message_reply_return_value(reply, value.get());
      webkit_script_message_reply_unref(reply);
    };
    // An answer given on the main thread (a refusal, a synchronous command) goes out at once; a
    // trip through the main loop would only delay it behind whatever else is queued there.
    if (g_main_context_is_owner(g_main_context_default())) {
      deliver();
    } else {
      platform::post_to_main(std::move(deliver));
    }
  }

 private:
  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
};

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer user_data) {
  auto* view = static_cast<WebKitWebView*>(user_data);
  auto* endpoint = kept_on_view<Endpoint>(view, kEndpointKey);
  auto slot = std::make_shared<ReplySlot>(reply, jsc_value_get_context(value));
  if (endpoint == nullptr || !endpoint->state->bridge_handler) {
    return TRUE;  // nobody listens: the slot drops the call
  }
  // The relay posts the document's URL, a line feed (which no URL holds) and the message.
  std::string posted;
  if (jsc_value_is_string(value)) {
    g_autofree char* text = jsc_value_to_string(value);
    posted = text;
  }
  const std::size_t end_of_url = std::min(posted.find('\n'), posted.size());
  BridgeMessage message{endpoint->window_label, endpoint->webview_label,
                        posted.substr(0, end_of_url),
                        posted.substr(std::min(end_of_url + 1, posted.size()))};
  endpoint->state->bridge_handler(
      message, [slot](std::string envelope) { slot->send(std::move(envelope)); });
  return TRUE;
}

}  // namespace

void open_bridge_channel(WebKitUserContentManager* manager) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeChannel,
                                                                         kClientWorld);
  const std::string relay = relay_script();
  g_autoptr(WebKitUserScript) script = webkit_user_script_new_for_world(
      relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kClientWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
}

void connect_bridge(WebKitWebView* view, AppState& state, std::string window_label,
                    std::string webview_label) {
  keep_on_view(view, kEndpointKey,
               std::make_unique<Endpoint>(
                   Endpoint{&state, std::move(window_label), std::move(webview_label)}));
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeChannel;
  g_signal_connect(webkit_web_view_get_user_content_manager(view), signal.c_str(),
                   G_CALLBACK(on_bridge_message), view);
}

}  // namespace zarvo::shell::gtk
