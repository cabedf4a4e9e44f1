#include <gtest/gtest.h>

#include <string_view>

#include "base/utf8.h"

namespace zarvo::base {
namespace {

TEST(Utf8Test, ConvertsUtf8ToUtf16) {
  EXPECT_EQ(utf8_to_utf16("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xBA"), u"aé€📺");
  EXPECT_EQ(utf8_to_utf16("\xFF"
                          "a\xC3"),
            u"\uFFFDa\uFFFD");
  EXPECT_EQ(utf8_to_utf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
}

TEST(Utf8Test, LossyTextKeepsWellFormedSequencesAndReplacesEachOtherByte) {
  EXPECT_EQ(utf8_lossy("a\xC3\xA9\xF0\x9F\x93\xBA"), "a\xC3\xA9\xF0\x9F\x93\xBA");
  EXPECT_EQ(utf8_lossy("\xFF"
                       "a\xC3"),
            "\xEF\xBF\xBD"
            "a\xEF\xBF\xBD");
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

// The boundaries of each sequence length, and the forms the standard calls ill-formed.
TEST(Utf8Test, MeasuresWellFormedSequencesOnly) {
  struct Case {
    std::string_view text;
    std::size_t length;
  };
  const Case cases[] = {
      {"", 0},
      {"a", 1},
      {"\x7F", 1},
      {"\x80", 0},              // a continuation byte alone
      {"\xC1\xBF", 0},          // overlong two-byte form
      {"\xC2\x80", 2},          // U+0080
      {"\xDF\xBF", 2},          // U+07FF
      {"\xC2", 0},              // cut short
      {"\xE0\x9F\xBF", 0},      // overlong three-byte form
      {"\xE0\xA0\x80", 3},      // U+0800
      {"\xED\x9F\xBF", 3},      // U+D7FF
      {"\xED\xA0\x80", 0},      // U+D800, a surrogate
      {"\xEF\xBF\xBF", 3},      // U+FFFF
      {"\xF0\x8F\xBF\xBF", 0},  // overlong four-byte form
      {"\xF0\x90\x80\x80", 4},  // U+10000
      {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF
      {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"\xF0\x90\x80", 0},  // cut short
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_sequence_length(c.text), c.length) << testing::PrintToString(c.text);
    EXPECT_EQ(is_utf8(c.text), c.length == c.text.size()) << testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace zarvo::base
