/*
 * Checks the command line that browser_arguments builds from a window entry's
 * additionalBrowserArgs and proxyUrl, and the error for a proxy it cannot use. One table holds
 * accepted inputs with the exact string expected, and a second test lists refused proxies.
 */
#include <gtest/gtest.h>

#include "shell/browser_args.h"

namespace zarvo::shell {
namespace {

constexpr std::string_view kFixed =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    "--autoplay-policy=no-user-gesture-required";

TEST(BrowserArguments, Table) {
  struct Case {
    std::optional<std::string> additional;
    std::optional<std::string> proxy;
    std::string expected;
  };
  const std::string fixed(kFixed);
  // Additional arguments replace the fixed ones and the proxy switch altogether, so an ftp proxy
  // beside them is not even refused. Without them the proxy is appended as scheme, host, colon and
  // port: port 80 for http leaves nothing after the colon, and path and query are dropped.
  const Case cases[] = {
      {std::nullopt, std::nullopt, fixed},
      {"--custom", std::nullopt, "--custom"},
      {"--custom", "ftp://ignored", "--custom"},
      {std::nullopt, "http://proxy.lan:3128", fixed + " --proxy-server=http://proxy.lan:3128"},
      {std::nullopt, "socks5://127.0.0.1:1080", fixed + " --proxy-server=socks5://127.0.0.1:1080"},
      {std::nullopt, "http://proxy.lan", fixed + " --proxy-server=http://proxy.lan:"},
      {std::nullopt, "http://proxy.lan:80", fixed + " --proxy-server=http://proxy.lan:"},
      {std::nullopt, "http://proxy.lan:8080/path?q",
       fixed + " --proxy-server=http://proxy.lan:8080"},
  };
  for (const Case& c : cases) {
    config::WindowEntry w;
    w.additionalBrowserArgs = c.additional;
    w.proxyUrl = c.proxy;
    auto args = browser_arguments(w);
    ASSERT_TRUE(args.has_value()) << c.proxy.value_or("-");
    EXPECT_EQ(args->command_line(), c.expected);
  }
}

TEST(BrowserArguments, OtherProxySchemesAreInvalid) {
  // The additional arguments stay unset here, since with them the proxy would be ignored and no
  // error would arise.
  for (const char* proxy :
       {"https://proxy.lan:443", "ftp://proxy.lan", "socks4://p:1", "nonsense"}) {
    config::WindowEntry w;
    w.proxyUrl = proxy;
    auto args = browser_arguments(w);
    ASSERT_FALSE(args.has_value()) << proxy;
    EXPECT_EQ(args.error().kind(), ShellError::Kind::kInvalidProxyUrl);
  }
}

}  // namespace
}  // namespace zarvo::shell
