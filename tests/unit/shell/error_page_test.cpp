/*
 * Searches the generated error page for the pieces it must and must not hold. The first test
 * covers ordinary text, address and colour, the second covers markup in both strings, which has to
 * come out escaped.
 */
#include "shell/error_page.h"

#include <gtest/gtest.h>

namespace zarvo::shell {
namespace {

constexpr config::Color kDark{0x0a, 0x0a, 0x0f, 0xff};

TEST(ErrorPage, ShowsTheFailureTextAndTheAddressOnTheBackground) {
  const std::string html = error_page_html("Could not connect to 127.0.0.1: Connection refused",
                                           "https://127.0.0.1:47531/", kDark);
  EXPECT_NE(html.find(">Could not connect to 127.0.0.1: Connection refused</h1>"),
            std::string::npos);
  EXPECT_NE(html.find("<p>https://127.0.0.1:47531/</p>"), std::string::npos);
  // The opaque alpha of kDark does not appear in the CSS value, only its three colour bytes do.
  EXPECT_NE(html.find("background: #0a0a0f;"), std::string::npos);
  // Nothing runs and nothing loads, whatever the address says.
  EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

TEST(ErrorPage, AddressAndTextStayText) {
  const std::string html = error_page_html(
      "<b>bad</b> & \"worse\"", "https://x.example/?q=</p><script>alert('x')</script>", kDark);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  // The ampersand must be escaped before or together with the rest: done last, it would turn
  // "&lt;" into "&amp;lt;".
  EXPECT_NE(html.find("&lt;b&gt;bad&lt;/b&gt; &amp; &quot;worse&quot;"), std::string::npos);
  EXPECT_NE(html.find("&lt;/p&gt;&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"),
            std::string::npos);
}

}  // namespace
}  // namespace zarvo::shell
