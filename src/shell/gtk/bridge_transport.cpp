#include "shell/gtk/bridge_transport.h"

#include <memory>
#include <utility>

#include "shell/gtk/gobject_ptr.h"
#include "shell/platform.h"

namespace zarvo::shell::gtk {
namespace {

// The name page scripts post bridge messages under.
constexpr const char* kBridgeChannel = "zarvo";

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
  auto* endpoint = static_cast<Endpoint*>(g_object_get_data(G_OBJECT(view), kEndpointKey));
  auto slot = std::make_shared<ReplySlot>(reply, jsc_value_get_context(value));
  if (endpoint == nullptr || !endpoint->state->bridge_handler) {
    return TRUE;  // nobody listens: the slot drops the call
  }
  // The page's own bridge posts only text. Anything else comes from some other script or frame
  // and is not converted at all: turning a large value into JSON here would stall the main loop
  // before any size limit could apply. It goes on empty, to be dropped with the usual line.
  std::string body;
  if (jsc_value_is_string(value)) {
    g_autofree char* text = jsc_value_to_string(value);
    body = text;
  }
  const char* uri = webkit_web_view_get_uri(view);
  BridgeMessage message{endpoint->window_label, endpoint->webview_label, uri != nullptr ? uri : "",
                        std::move(body)};
  endpoint->state->bridge_handler(
      message, [slot](std::string envelope) { slot->send(std::move(envelope)); });
  return TRUE;
}

}  // namespace

void open_bridge_channel(WebKitUserContentManager* manager) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeChannel,
                                                                         nullptr);
}

void connect_bridge(WebKitWebView* view, AppState& state, std::string window_label,
                    std::string webview_label) {
  auto* endpoint = new Endpoint{&state, std::move(window_label), std::move(webview_label)};
  g_object_set_data_full(G_OBJECT(view), kEndpointKey, endpoint,
                         [](gpointer p) { delete static_cast<Endpoint*>(p); });
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeChannel;
  g_signal_connect(webkit_web_view_get_user_content_manager(view), signal.c_str(),
                   G_CALLBACK(on_bridge_message), view);
}

}  // namespace zarvo::shell::gtk
