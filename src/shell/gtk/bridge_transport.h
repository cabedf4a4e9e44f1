#pragma once

// The bridge's transport on WebKitGTK: page messages in, answers back.

#include <webkit2/webkit2.h>

#include <string>

#include "shell/app_state.h"

namespace zarvo::shell::gtk {

// Opens the channel that the page's bridge reaches through the client's relay script, with a
// reply for each call.
void open_bridge_channel(WebKitUserContentManager* manager);

// Hands what the view's pages post on the channel to the application's bridge handler, labelled
// with the window and web view, and carries each answer back to the page.
void connect_bridge(WebKitWebView* view, AppState& state, std::string window_label,
                    std::string webview_label);

}  // namespace zarvo::shell::gtk
