#pragma once

// The client's own script world on WebKitGTK, apart from every page's scripts.

#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace zarvo::shell::gtk {

// The script world the client's own page scripts run in. It shares each document's DOM with the
// page but none of its script objects, and the native channels registered in it are invisible to
// page scripts of every frame: only the client's scripts can post to them, and only text that
// they chose crosses into this process.
inline constexpr const char* kClientWorld = "zarvo";

// A script of the client's that runs in every frame from the start of each document, in the
// client's world, and the channel it reports to the client on.
inline void add_client_script(WebKitUserContentManager* manager, const char* script,
                              const char* channel) {
  WebKitUserScript* user_script = webkit_user_script_new_for_world(
      script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kClientWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, user_script);
  webkit_user_script_unref(user_script);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, channel,
                                                                       kClientWorld);
}

// Calls `on_message` with each message the client's scripts of this view post on the channel, for
// as long as the view lives.
inline void listen_on_client_channel(WebKitWebView* view, const char* channel,
                                     GCallback on_message) {
  const std::string signal = std::string("script-message-received::") + channel;
  g_signal_connect_object(webkit_web_view_get_user_content_manager(view), signal.c_str(),
                          on_message, view, GConnectFlags{});
}

// A report that a client script posted on its channel: the JSON value of a text of at most
// `max_bytes`, or null for anything else. The script runs beside the page in every frame, so the
// report is read as outside input.
inline nlohmann::json read_client_report(WebKitJavascriptResult* result, std::size_t max_bytes) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    return nullptr;
  }
  g_autofree char* text = jsc_value_to_string(value);
  const std::string_view report = text != nullptr ? text : "";
  if (report.size() > max_bytes) {
    return nullptr;
  }
  return nlohmann::json::parse(report, nullptr, /*allow_exceptions=*/false);
}

}  // namespace zarvo::shell::gtk
