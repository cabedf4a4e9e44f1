#pragma once

// The extra CA of demo and test builds, trusted by the view on WebKitGTK.

#include <webkit2/webkit2.h>

#include "shell/app_state.h"

namespace zarvo::shell::gtk {

// Demo and test builds: the view also trusts certificates issued by the build's extra CA. A page
// whose certificate the system refuses but that CA issued is allowed for its host and loaded
// again. Builds without an extra CA refuse as the engine does. The state outlives the view.
void trust_extra_ca(WebKitWebView* view, const AppState& state);

}  // namespace zarvo::shell::gtk
