#pragma once

// The text of the dialog shown when the web view runtime is not installed.

#include <string>
#include <string_view>

namespace zarvo::shell {

// The web view runtime's public download page, linked from the missing-runtime dialog.
inline constexpr std::string_view kRuntimeDownloadUrl =
    "https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

inline constexpr std::string_view kMissingRuntimeTitle = "Error";

// The dialog's text: three paragraphs, the second with the download link in the task dialog's
// link markup, and a final line feed.
std::string missing_runtime_content();

}  // namespace zarvo::shell
