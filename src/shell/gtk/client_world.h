#pragma once

// The client's own script world on WebKitGTK, apart from every page's scripts.

#include <webkit2/webkit2.h>

#include <string>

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

}  // namespace zarvo::shell::gtk
