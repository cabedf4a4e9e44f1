/*
 * Turns a window's entry into the browser engine's start-up arguments: either the entry's own
 * switches, or the default ones with a checked proxy kept apart until command_line() joins them.
 */
#include "shell/browser_args.h"

#include "config/url.h"

namespace zarvo::shell {

std::string BrowserArguments::command_line() const {
  if (!proxy) {
    return switches;
  }
  return switches + std::string(kProxySwitch) + *proxy;
}

std::expected<BrowserArguments, ShellError> browser_arguments(const config::WindowEntry& window) {
  // Switches from the entry win outright: the defaults are left out and proxyUrl is not even
  // parsed.
  if (window.additionalBrowserArgs) {
    return BrowserArguments{.switches = *window.additionalBrowserArgs, .proxy = std::nullopt};
  }
  BrowserArguments args{.switches = std::string(kDisabledFeatures) + std::string(kAutoplaySwitch),
                        .proxy = std::nullopt};
  if (window.proxyUrl) {
    auto url = config::Url::parse(*window.proxyUrl);
    if (!url || (url->scheme() != "http" && url->scheme() != "socks5")) {
      return std::unexpected(
          ShellError{ShellError::Kind::kInvalidProxyUrl, "invalid proxy URL: " + *window.proxyUrl});
    }
    args.proxy = url->scheme() + "://" + url->host() + ":" +
                 (url->port() ? std::to_string(*url->port()) : std::string());
  }
  return args;
}

}  // namespace zarvo::shell
