#pragma once

// The page shown when a main frame fails to load.

#include <string>
#include <string_view>

#include "config/window_entry.h"

namespace zarvo::shell {

// The page shown in place of a main frame that failed to load: the engine's failure text and the
// address, light on the window's background, and nothing else. It runs no script and loads
// nothing, so whatever the address holds stays text.
[[nodiscard]] std::string error_page_html(std::string_view failure_text, std::string_view address,
                                          const config::Color& background);

// Text made safe for HTML element content and attribute values.
[[nodiscard]] std::string escape_html(std::string_view text);

}  // namespace zarvo::shell
