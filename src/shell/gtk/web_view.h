#pragma once

// A window's web view on WebKitGTK, made and set up from the window entry.

#include <webkit2/webkit2.h>

#include <optional>

#include "config/window_entry.h"
#include "shell/app_state.h"
#include "shell/browser_args.h"
#include "shell/gtk/data_folder.h"
#include "shell/window_plan.h"

namespace zarvo::shell::gtk {

// The web view of a window, ready for its first navigation: a web context of its own that keeps
// the profile in the folders (in memory for an incognito entry, in the engine's default place
// without folders) and serves the local pages; the bridge and page scripts; the settings; and the
// view's own behaviour (load failures, browser keys, the screen kept awake while video plays).
// The proxy of the browser arguments goes to the context's data manager. Floating, for the
// window to take.
[[nodiscard]] WebKitWebView* make_web_view(AppState& state, const config::WindowEntry& entry,
                                           const std::optional<DataFolders>& folders,
                                           const WindowPlan& plan, const BrowserArguments& args);

}  // namespace zarvo::shell::gtk
