/*
 * Covers version parsing, printing and ordering. The ordering and printing tests parse through one
 * helper that reports a refused text, while the rejection tests call the parser directly to look
 * at its error. Ordering goes beyond Semantic Versioning precedence: build metadata breaks ties,
 * so versions with different texts do not compare equal in the pairs below.
 */
#include "update/exchange/version.h"

#include <gtest/gtest.h>

namespace zarvo::update {
namespace {

// Uses EXPECT, since ASSERT works only in functions returning void. A refused text is therefore
// reported and replaced by a default Version, and the caller's comparison still runs.
Version v(std::string_view text) {
  auto parsed = Version::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text << ": " << (parsed ? "" : parsed.error().message());
  return parsed.value_or(Version{});
}

// Each pair is strictly ascending.
TEST(VersionOrder, PairsAreOrdered) {
  // Numeric identifiers sort below alphanumeric ones, and a lone hyphen is alphanumeric, hence 999
  // before `-`. In build metadata, numbers of equal value are ordered by their leading zeros: 1,
  // then 01, then 001.
  const std::pair<std::string_view, std::string_view> kAscending[] = {
      // Precedence examples of Semantic Versioning 2.0.0.
      {"1.0.0", "2.0.0"},
      {"2.0.0", "2.1.0"},
      {"2.1.0", "2.1.1"},
      {"1.0.0-alpha", "1.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-alpha.beta", "1.0.0-beta"},
      {"1.0.0-beta", "1.0.0-beta.2"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-beta.11", "1.0.0-rc.1"},
      {"1.0.0-rc.1", "1.0.0"},
      // Numbers compare by value, across 32 bits too.
      {"1.9.0", "1.10.0"},
      {"1.0.4294967295", "1.0.4294967296"},
      {"18446744073709551614.0.0", "18446744073709551615.0.0"},
      {"1.0.0-2", "1.0.0-10"},
      {"1.0.0-999", "1.0.0--"},
      {"1.0.0-A", "1.0.0-a"},
      // Build metadata decides only when precedence is equal.
      {"1.14.0", "1.14.0+1"},
      {"1.14.0+1", "1.14.0+2"},
      {"1.14.0+9", "1.14.0+10"},
      {"1.14.0+1", "1.14.0+01"},
      {"1.14.0+01", "1.14.0+001"},
      {"1.14.0+0", "1.14.0+00"},
      {"1.14.0+999", "1.14.0+a"},
      {"1.14.0+a", "1.14.0+b"},
      {"1.14.0+a", "1.14.0+a.0"},
      {"1.14.0+B", "1.14.0+a"},
      {"1.14.0-rc.1+99", "1.14.0"},
      {"1.14.0+zzz", "1.14.1"},
      {"1.13.9", "1.14.0"},
  };
  for (const auto& [low, high] : kAscending) {
    SCOPED_TRACE(std::string(low) + " < " + std::string(high));
    // Asked in both directions and for inequality, so an ordering that disagrees with itself or
    // with equality shows up.
    EXPECT_LT(v(low), v(high));
    EXPECT_GT(v(high), v(low));
    EXPECT_NE(v(low), v(high));
  }
}

TEST(VersionOrder, SameTextsAreEqual) {
  for (const std::string_view text : {"1.14.0", "1.0.0-rc.1", "1.0.0+007.b", "0.0.0-0+0"}) {
    EXPECT_EQ(v(text), v(text)) << text;
  }
}

TEST(VersionText, PrintsCanonically) {
  // Text must come back unchanged, so the zeros of `+007` have to survive parsing. The last entry
  // holds 2^64 - 1, the largest 64-bit value, in all three numbers.
  for (const std::string_view text :
       {"0.0.0", "1.15.0", "1.15.0-beta.1", "1.0.0+007", "1.15.0-x-y.1+build.0.sha-5",
        "18446744073709551615.18446744073709551615.18446744073709551615"}) {
    EXPECT_EQ(v(text).to_string(), text);
  }
}

TEST(VersionText, RejectsInvalidVersions) {
  // The entry with a NUL gives its length explicitly; built from the bare literal, the view would
  // end before the NUL and be the valid 1.2.3. Leading zeros are refused in the three numbers and
  // in numeric pre-release identifiers, though build metadata may have them.
  const std::string_view kInvalid[] = {
      "",
      "1",
      "1.2",
      "1.2.",
      "1.2.3.4",
      "01.2.3",
      "1.02.3",
      "1.2.03",
      "1.2.3-",
      "1.2.3+",
      "1.2.3-01",
      "1.2.3-alpha..1",
      "1.2.3+a..b",
      "1.2.3-alpha_1",
      "1.2.3+a$",
      "1.2.3-beta+",
      "18446744073709551616.0.0",
      "1.99999999999999999999.0",
      " 1.2.3",
      "1.2.3 ",
      "v1.2.3",
      "-1.2.3",
      "1.2.x",
      "1.2.3\n",
      std::string_view("1.2.3\0", 6),
      "1.2.3-\xc3\xa9",
  };
  for (const std::string_view text : kInvalid) {
    const auto parsed = Version::parse(text);
    // Fatal, because reading error() from a successful result is undefined.
    ASSERT_FALSE(parsed.has_value()) << "accepted: " << text;
    EXPECT_FALSE(parsed.error().message().empty());
  }
}

TEST(VersionText, ErrorsNameTheFault) {
  EXPECT_EQ(Version::parse("1.02.3").error().message(),
            "invalid leading zero in the minor version number");
  EXPECT_EQ(Version::parse("99999999999999999999.0.0").error().message(),
            "the major version number does not fit in 64 bits");
  // A control byte is shown escaped, never raw.
  EXPECT_EQ(Version::parse("1.2.3-a\x1b").error().message(),
            "unexpected character byte 0x1B in the pre-release version");
}

}  // namespace
}  // namespace zarvo::update
