#pragma once

// The hand-over to an installer on Windows: the web views that exist, let go of before the
// installer starts and made again when it cannot be started.

#include <memory>

#include "shell/win32/web_view_host.h"

namespace zarvo::shell::win32 {

// Counts a host that was made in the hand-over: platform::release_web_views lets go of its web
// view, platform::restore_web_views makes it again. The host is held weakly; one that has gone
// is passed over. Main thread only.
void enrol_for_handover(const std::shared_ptr<WebViewHost>& host);

}  // namespace zarvo::shell::win32
