/*
 * Joins fixed paragraphs around the download address, which goes in twice: once as the link's
 * target and once as its visible text.
 */
#include "shell/missing_runtime.h"

namespace zarvo::shell {

std::string missing_runtime_content() {
  const std::string url(kRuntimeDownloadUrl);
  return "Could not find the WebView2 Runtime.\n\n"
         "Make sure it is installed or download it from <A href=\"" +
         url + "\">" + url +
         "</A>\n\n"
         "You may have it installed on another user account, but it is not available for this "
         "one.\n";
}

}  // namespace zarvo::shell
