#pragma once

// The local content, served on its own secure scheme on WebKitGTK.

#include <webkit2/webkit2.h>

#include "shell/local_content.h"

namespace zarvo::shell::gtk {

// Serves the pages on the context's local scheme, registered as secure so that pages there count
// as a secure origin. The pages must outlive the context.
void serve_local_pages(WebKitWebContext* context, const LocalPageSet& pages);

}  // namespace zarvo::shell::gtk
