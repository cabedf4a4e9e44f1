/*
 * Compares the message for a missing WebView2 Runtime with its full expected text, so the blank
 * lines between paragraphs, the link markup and the final newline all count.
 */
#include "shell/missing_runtime.h"

#include <gtest/gtest.h>

namespace zarvo::shell {
namespace {

TEST(MissingRuntime, ThreeParagraphsWithTheDownloadLink) {
  EXPECT_EQ(missing_runtime_content(),
            "Could not find the WebView2 Runtime.\n\n"
            "Make sure it is installed or download it from "
            "<A href=\"https://developer.microsoft.com/en-us/microsoft-edge/webview2/\">"
            "https://developer.microsoft.com/en-us/microsoft-edge/webview2/</A>\n\n"
            "You may have it installed on another user account, but it is not available for "
            "this one.\n");
  EXPECT_EQ(kMissingRuntimeTitle, "Error");
}

}  // namespace
}  // namespace zarvo::shell
