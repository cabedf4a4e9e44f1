#pragma once

// The scripts placed into every page: the bridge's and the services' own.

#include <string>
#include <string_view>

namespace zarvo::access {

// The bridge script holding the run's key (64 hexadecimal digits; anything else is fatal).
[[nodiscard]] std::string bridge_script(std::string_view key);

// The external opener's link-click script.
[[nodiscard]] std::string_view opener_page_script();

// The dialog service's replacements of alert and confirm.
[[nodiscard]] std::string_view dialog_page_script();

}  // namespace zarvo::access
