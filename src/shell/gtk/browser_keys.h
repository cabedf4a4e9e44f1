#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zarvo::shell::gtk {

// The browser keys a viewer expects in the main window: F5 and Ctrl+R reload, Ctrl+F5 and
// Ctrl+Shift+R reload from the network, Alt+Left/Right and the mouse's back/forward buttons move
// through history, Ctrl+P prints. No zoom keys and no developer tools.
void install_browser_keys(WebKitWebView* view);

}  // namespace zarvo::shell::gtk
