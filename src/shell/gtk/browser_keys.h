#pragma once

// The browser keys of the main window on WebKitGTK.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zarvo::shell::gtk {

// The browser keys a viewer expects in the main window: F5 and Ctrl+R reload, Ctrl+F5 and
// Ctrl+Shift+R reload from the network, Alt+Left/Right and the mouse's back/forward buttons move
// through history, Ctrl+P prints. No zoom keys and no developer tools. A page's print() opens the
// print dialog only right after the viewer's own click or key, one dialog at a time, and not for
// a few seconds after the viewer cancelled one.
void install_browser_keys(WebKitWebView* view);

}  // namespace zarvo::shell::gtk
