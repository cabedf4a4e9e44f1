#pragma once

// The dialog shown on Windows when the web view runtime is missing.

namespace zarvo::shell::win32 {

// The missing-runtime dialog: no owner, title "Error", the error icon, OK only, the download
// link opening in the default handler. Returns when the user has dismissed it.
void show_missing_runtime_dialog();

}  // namespace zarvo::shell::win32
