#pragma once

// Recovery from web process crashes and hangs on WebKitGTK.

#include <webkit2/webkit2.h>

#include <string>

#include "config/window_entry.h"

namespace zarvo::shell::gtk {

// Brings the page back when the view's web process dies (a crash, an out-of-memory kill, a
// signal) or stops answering for the grace period, which ends it: the view loads the address it
// showed again (`start_address` if it showed none), with the same scripts, settings and profile.
// An engine that keeps dying gets the client's error page on `background` instead; the viewer's
// reload key tries again from there.
void recover_from_process_failures(WebKitWebView* view, std::string start_address,
                                   const config::Color& background);

}  // namespace zarvo::shell::gtk
