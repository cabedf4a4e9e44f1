/*
 * Pins how untrusted text is made fit for a terminal: controls, direction marks and broken UTF-8
 * become visible escapes, and long text is cut with its original size noted. The last test covers
 * the companion pass over a whole line, which must leave text that is already escaped unchanged.
 */
#include "update/exchange/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvo::update {
namespace {

TEST(ShownText, EscapesWhatATerminalWouldActOn) {
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain URL", "https://127.0.0.1/p.exe?a=1", "https://127.0.0.1/p.exe?a=1"},
      {"Korean and accents stay", "업데이트 café", "업데이트 café"},
      {"escape (C0)", "a\x1b[31mred", "a\\x1B[31mred"},
      {"line feed and carriage return", "a\nb\rc", "a\\x0Ab\\x0Dc"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
      {"DEL", "a\x7f", "a\\x7F"},
      {"8-bit CSI (C1, U+009B)",
       "a\xc2\x9b"
       "31m",
       "a\\u{9B}31m"},
      {"next line (C1, U+0085)", "a\xc2\x85z", "a\\u{85}z"},
      {"right-to-left override", "exe.\xe2\x80\xaetxt", "exe.\\u{202E}txt"},
      {"left-to-right mark", "\xe2\x80\x8e", "\\u{200E}"},
      {"right-to-left isolate", "\xe2\x81\xa7x", "\\u{2067}x"},
      {"Arabic letter mark", "\xd8\x9c", "\\u{61C}"},
      {"a stray continuation byte", "a\x80z", "a\\x80z"},
      {"a cut sequence", "a\xe2\x80", "a\\xE2\\x80"},
      {"an overlong slash", "\xc0\xaf", "\\xC0\\xAF"},
      {"a backslash stays as it is", "..\\evil", "..\\evil"},
      {"an encoded surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown_text(c.text), c.shown) << c.what;
  }
}

TEST(ShownText, CutsLongTextShortAndSaysHowLongItWas) {
  // Exactly 200 characters pass uncut; the next line adds one more and gets the suffix.
  EXPECT_EQ(shown_text(std::string(200, 'a')), std::string(200, 'a'));
  EXPECT_EQ(shown_text(std::string(201, 'a')), std::string(200, 'a') + "… (201 bytes)");
  // The limit counts characters, so a cut never splits one.
  std::string korean;
  for (int i = 0; i < 300; ++i) {
    korean += "가";
  }
  std::string first;
  for (int i = 0; i < 200; ++i) {
    first += "가";
  }
  // The suffix counts bytes of the whole input, not characters: 300 syllables of 3 bytes each make
  // 900.
  EXPECT_EQ(shown_text(korean), first + "… (900 bytes)");
  EXPECT_EQ(shown_text(std::string(50 << 20, 'x'), 10), "xxxxxxxxxx… (52428800 bytes)");
}

TEST(ShownText, AWholeLineLosesItsControlsButKeepsItsEscapes) {
  const std::string quoted = "for url (" + shown_text("https://a.test/\xc2\x9b\\") + ")";
  // A backslash is not escaped, so the second pass does not double the ones the first wrote.
  EXPECT_EQ(without_controls(quoted), quoted);
  EXPECT_EQ(without_controls("reason: \xe2\x80\xae\x1b]0;title\x07"),
            "reason: \\u{202E}\\x1B]0;title\\x07");
}

}  // namespace
}  // namespace zarvo::update
