#include "shell/browser_args.h"

#include "config/url.h"

namespace zarvo::shell {

std::expected<std::string, ShellError> browser_arguments(const config::WindowEntry& window) {
  if (window.additionalBrowserArgs) {
    return *window.additionalBrowserArgs;
  }
  std::string args(kDisabledFeatures);
  args += kAutoplaySwitch;
  if (window.proxyUrl) {
    auto url = config::Url::parse(*window.proxyUrl);
    if (!url || (url->scheme() != "http" && url->scheme() != "socks5")) {
      return std::unexpected(
          ShellError{ShellError::Kind::kInvalidProxyUrl, "invalid proxy URL: " + *window.proxyUrl});
    }
    args += " --proxy-server=" + url->scheme() + "://" + url->host() + ":";
    if (url->port()) {
      args += std::to_string(*url->port());
    }
  }
  return args;
}

}  // namespace zarvo::shell
