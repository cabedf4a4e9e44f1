#pragma once

// The guard against frames of other origins taking over the window, on WebKitGTK.

#include <webkit2/webkit2.h>

#include <string>

namespace zarvo::shell::gtk {

// Places the script that tells the shell, from every frame, the frame's origin and whether the
// viewer has used it.
void add_frame_origin_script(WebKitUserContentManager* manager);

// Keeps a frame of another origin from taking over the window by navigating the top document
// without the viewer's doing (top_navigation_rule.h has the rule); every other navigation goes
// on as the engine decides it.
void guard_top_navigation(WebKitWebView* view);

// Tells the guard that the client itself is about to load the address in the view (a navigation
// again, once its certificate has been accepted): no frame asked for it, whatever the page holds.
void expect_own_load(WebKitWebView* view, const std::string& address);

}  // namespace zarvo::shell::gtk
