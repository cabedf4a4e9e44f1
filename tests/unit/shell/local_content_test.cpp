/*
 * Checks how a request path or URL leads to a page held in compressed form. The tests go from the
 * compiled page set, through whole URLs on the local origin, to small hand-made sets that show the
 * order in which candidates are tried and what happens when none fits. The last test covers the
 * percent decoding of paths on its own.
 */
#include <gtest/gtest.h>

#include "shell/local_content.h"

namespace zarvo::shell {
namespace {

constexpr std::string_view kPlaceholder =
    "<!doctype html><meta charset=\"utf-8\"><title>Z TV</title>\n"
    "<body style=\"margin:0;background:#0a0a0f\"></body>\n";

TEST(LocalContent, CompiledPageSetHoldsThePlaceholder) {
  const LocalPageSet pages = compiled_pages();
  ASSERT_EQ(pages.pages().size(), 1u);
  EXPECT_EQ(pages.pages()[0].path, "/index.html");
  // The stored bytes are Brotli and lookup returns them unpacked, so the stored size must be below
  // that of the page.
  EXPECT_LT(pages.pages()[0].brotli.size(), kPlaceholder.size());
  auto page = pages.lookup("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->bytes, kPlaceholder);
  EXPECT_EQ(page->bytes.size(), 107u);
  EXPECT_EQ(page->content_type, "text/html");
}

TEST(LocalContent, EveryPathEndsAtThePlaceholder) {
  const LocalPageSet pages = compiled_pages();
  // "/%69ndex.html" decodes to the page's own name. "/%ff%fe" is not valid UTF-8 and "/%" is a
  // cut-off escape, yet both still reach the fallback page.
  for (const char* path : {"/", "", "/index.html", "/anything", "/a/b/", "/index", "//",
                           "/%69ndex.html", "/%ff%fe", "/a%2Fb", "/%"}) {
    auto page = pages.lookup(path);
    ASSERT_TRUE(page.has_value()) << path;
    EXPECT_EQ(page->bytes, kPlaceholder) << path;
  }
}

// The web view hands over whole URLs; every one gets an answer, the page or 404.
TEST(LocalContent, RequestsOnTheOriginAreAnswered) {
  const LocalPageSet pages = compiled_pages();
  const std::string origin = "http://zarvo.localhost";
  const LocalResponse page{200, "OK", "text/html", std::string(kPlaceholder)};
  const LocalResponse missing{404, "Not Found", {}, {}};
  struct Case {
    std::string url;
    LocalResponse expected;
  };
  const Case cases[] = {
      {origin, page},
      {origin + "/", page},
      {origin + "/index.html", page},
      {origin + "/anything", page},
      {origin + "/a/b/", page},
      {origin + "/?q=1#top", page},
      {"HTTP://Zarvo.Localhost/index.html", page},
      {"http://zarvo.localhost.example/", missing},
      {"http://zarvo.localhostx/", missing},
      {"https://tv.example.com/index.html", missing},
      {"", missing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answer_local_request(pages, origin, c.url), c.expected) << c.url;
  }
  // A page set without the fallback page answers 404.
  EXPECT_EQ(answer_local_request(LocalPageSet(), origin, origin + "/"), missing);
}

TEST(LocalContent, CandidatesInOrder) {
  // These bytes do not unpack. The page is found by name, but lookup then returns nothing instead
  // of going on to the fallback.
  static constexpr unsigned char kBroken[] = {0xff, 0x00};
  // Brotli of "A", "B", "C" and "I": each file is told apart by its content.
  static constexpr unsigned char kA[] = {0x0f, 0x00, 0x80, 0x41, 0x03};
  static constexpr unsigned char kB[] = {0x0f, 0x00, 0x80, 0x42, 0x03};
  static constexpr unsigned char kC[] = {0x0f, 0x00, 0x80, 0x43, 0x03};
  static constexpr unsigned char kI[] = {0x0f, 0x00, 0x80, 0x49, 0x03};
  const LocalPageSet pages({
      LocalPage{"/docs", kA, "text/plain"},
      LocalPage{"/docs.html", kB, "text/html"},
      LocalPage{"/guide/index.html", kC, "text/html"},
      LocalPage{"/index.html", kI, "text/html"},
      LocalPage{"/broken.html", kBroken, "text/html"},
      LocalPage{"/ü.html", kA, "text/html"},
  });
  struct Case {
    const char* path;
    std::optional<std::string> body;
  };
  // The exact name wins over the one with ".html", so "/docs" gives A and not B. "/guide" has
  // neither and takes "/guide/index.html". A trailing slash makes no difference, and "/%C3%BC" is
  // decoded before it is matched with "/ü.html".
  for (const Case& c : {Case{"/docs", "A"}, Case{"/docs/", "A"}, Case{"/docs.html", "B"},
                        Case{"/guide", "C"}, Case{"/guide/", "C"}, Case{"/missing", "I"},
                        Case{"/%C3%BC", "A"}, Case{"/broken", std::nullopt}}) {
    auto page = pages.lookup(c.path);
    ASSERT_EQ(page.has_value(), c.body.has_value()) << c.path;
    if (page) {
      EXPECT_EQ(page->bytes, *c.body) << c.path;
    }
  }
}

// "/only" still finds its page by the added ".html", while "/other" has nothing left to fall back
// on.
TEST(LocalContent, NotFoundWithoutAFallbackPage) {
  static constexpr unsigned char kA[] = {0x0f, 0x00, 0x80, 0x41, 0x03};
  const LocalPageSet pages({LocalPage{"/only.html", kA, "text/html"}});
  EXPECT_FALSE(pages.lookup("/other").has_value());
  EXPECT_TRUE(pages.lookup("/only").has_value());
}

TEST(LocalContent, PercentDecodingReplacesInvalidUtf8) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Malformed escapes such as "%zz" and "%4" stay as written. Bytes that are not valid UTF-8
  // become U+FFFD: "%C3" alone gives one, and "%ED%A0%80", an encoded surrogate, gives three, one
  // for each byte.
  for (const Case& c :
       {Case{"a%20b", "a b"}, Case{"%C3%BC", "ü"}, Case{"%ff", "\xEF\xBF\xBD"},
        Case{"%C3", "\xEF\xBF\xBD"}, Case{"%zz%4", "%zz%4"},
        Case{"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, Case{"plain", "plain"}}) {
    EXPECT_EQ(percent_decode_lossy(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace zarvo::shell
