#pragma once

// Main-frame load failures on WebKitGTK, shown as the client's error page.

#include <webkit2/webkit2.h>

#include "config/window_entry.h"

namespace zarvo::shell::gtk {

// Shows a main-frame load failure as the engine's failure text and the address, legible on the
// given background. The view keeps the failed address, so a reload tries it again.
void show_load_failures(WebKitWebView* view, const config::Color& background);

}  // namespace zarvo::shell::gtk
