/*
 * Runs base64_decode over one table of texts it must accept and one it must refuse. Accepted texts
 * are compared byte for byte, refused ones by error kind and exact message, so any change of
 * wording fails here.
 */
#include "update/package/base64.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace zarvo::update {
namespace {

using testing::bytes_of;

TEST(Base64, DecodesPaddedText) {
  const struct {
    std::string_view text;
    std::string_view decoded;
  } cases[] = {
      {"", ""}, {"QQ==", "A"}, {"QUI=", "AB"}, {"QUJD", "ABC"}, {"+/+/", "\xfb\xff\xbf"},
  };
  for (const auto& c : cases) {
    auto decoded = base64_decode(c.text);
    ASSERT_TRUE(decoded) << c.text << ": " << decoded.error().message();
    EXPECT_EQ(*decoded, bytes_of(c.decoded)) << c.text;
  }
}

// Symbols are named by decimal character code and zero-based offset: the asterisk in QU*D is 42 at
// offset 2. In QR== the R stands for 17, binary 010001, whose last four bits fit no whole byte and
// must be zero.
TEST(Base64, RefusesWithItsText) {
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"QU*D", "Invalid symbol 42, offset 2."},
      {"QUJD QUJD", "Invalid symbol 32, offset 4."},
      {"QUJD\nQUJD", "Invalid symbol 10, offset 4."},
      {"QQ==QUJD", "Invalid symbol 61, offset 2."},
      {"QUJDQ", "Invalid input length: 5"},
      {"QUJDQ===", "Invalid input length: 5"},
      {"QQ", "Invalid padding"},
      {"QUI", "Invalid padding"},
      {"QQ=", "Invalid padding"},
      {"QUJD====", "Invalid padding"},
      {"QR==", "Invalid last symbol 82, offset 1."},
      {"QUJ=", "Invalid last symbol 74, offset 2."},
  };
  for (const auto& c : cases) {
    auto decoded = base64_decode(c.text);
    ASSERT_FALSE(decoded) << c.text;
    EXPECT_EQ(decoded.error().kind(), UpdateError::Kind::kBase64);
    EXPECT_EQ(decoded.error().message(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace zarvo::update
