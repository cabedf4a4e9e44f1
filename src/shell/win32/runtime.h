#pragma once

#include <optional>
#include <string>

namespace zarvo::shell::win32 {

// The installed web view runtime's version, looked up the documented way: the version value
// ("pv") of the runtime's update client key, for the machine (32-bit registry view) and then
// for the current user. None when neither names an installed runtime.
std::optional<std::string> installed_runtime_version();

// The missing-runtime dialog: no owner, title "Error", the error icon, OK only, the download
// link opening in the default handler. Returns when the user has dismissed it.
void show_missing_runtime_dialog();

}  // namespace zarvo::shell::win32
