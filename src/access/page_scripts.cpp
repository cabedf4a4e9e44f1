/*
 * Provides the page scripts, which are linked in as character arrays, and writes the run's key
 * into the bridge script.
 */
#include "access/page_scripts.h"

#include <algorithm>
#include <cctype>

#include "base/fatal.h"

namespace zarvo::access {
namespace scripts {
// No sizes are declared, so each array must end with a null character for the conversions below.
extern const char k_bridge_script[];
extern const char k_opener_script[];
extern const char k_dialog_script[];
}  // namespace scripts

std::string bridge_script(std::string_view key) {
  // The key is written into script text, so only hexadecimal digits may reach it.
  if (key.size() != 64 ||
      !std::ranges::all_of(key, [](unsigned char c) { return std::isxdigit(c) != 0; })) {
    base::fatal("the bridge key is not 64 hexadecimal digits");
  }
  std::string script(scripts::k_bridge_script);
  constexpr std::string_view kPlaceholder = "@BRIDGE_KEY@";
  const std::size_t at = script.find(kPlaceholder);
  if (at == std::string::npos) {
    base::fatal("the bridge script has no place for the key");
  }
  // Replaces the first placeholder only: its 12 characters give way to the key's 64.
  script.replace(at, kPlaceholder.size(), key);
  return script;
}

std::string_view opener_page_script() {
  return scripts::k_opener_script;
}

std::string_view dialog_page_script() {
  return scripts::k_dialog_script;
}

}  // namespace zarvo::access
