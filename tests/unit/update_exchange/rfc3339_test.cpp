/*
 * Checks date-time parsing from both sides: accepted texts must give exact field values and a
 * normalised printed form, and refused texts must give an exact message. Both tests walk a table,
 * and the message column pins which part of the text is blamed.
 */
#include "update/exchange/rfc3339.h"

#include <gtest/gtest.h>

namespace zarvo::update {
namespace {

TEST(DateTime, ParsesDateTimesWithOffsets) {
  struct Case {
    std::string_view text;
    // The values run from year to second, then nanoseconds, then the offset in minutes: `.5` is
    // 500'000'000 and `-03:30` is -(3 * 60 + 30) = -210.
    DateTime expected;
    // Differs from `text` where printing normalises: lower-case `t` and `z` become capitals, and
    // digits past the ninth are cut, not rounded, so `.0123456789` prints as `.012345678`.
    std::string_view printed;
  };
  // Second 60 is accepted where it falls at 23:59 UTC: 08:59:60+09:00 is 23:59:60Z on the day
  // before.
  const Case kCases[] = {
      {"2025-03-01T12:00:00Z", {2025, 3, 1, 12, 0, 0, 0, 0}, "2025-03-01T12:00:00Z"},
      {"2025-03-01T12:00:00+09:00", {2025, 3, 1, 12, 0, 0, 0, 540}, "2025-03-01T12:00:00+09:00"},
      {"1999-12-31t23:59:59.5-03:30",
       {1999, 12, 31, 23, 59, 59, 500'000'000, -210},
       "1999-12-31T23:59:59.5-03:30"},
      {"2024-02-29T00:00:00.0123456789z",
       {2024, 2, 29, 0, 0, 0, 12'345'678, 0},
       "2024-02-29T00:00:00.012345678Z"},
      {"2016-12-31T23:59:60Z", {2016, 12, 31, 23, 59, 60, 0, 0}, "2016-12-31T23:59:60Z"},
      {"2017-01-01T08:59:60+09:00", {2017, 1, 1, 8, 59, 60, 0, 540}, "2017-01-01T08:59:60+09:00"},
  };
  for (const auto& c : kCases) {
    const auto parsed = DateTime::parse(c.text);
    // Fatal, because dereferencing an expected that holds an error is undefined.
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().message();
    EXPECT_EQ(*parsed, c.expected) << c.text;
    EXPECT_EQ(parsed->to_string(), c.printed);
  }
}

TEST(DateTime, RejectsInvalidDateTimes) {
  // 1900 is divisible by 100 but not by 400, so it has no 29 February, unlike 2024 above. Second
  // 60 is refused at 12:00Z although it parses at 23:59Z.
  const std::pair<std::string_view, std::string_view> kInvalid[] = {
      {"2025-13-01T00:00:00Z", "the month 13 is out of range"},
      {"2025-00-01T00:00:00Z", "the month 0 is out of range"},
      {"2025-01-32T00:00:00Z", "the day 32 is out of range"},
      {"2025-02-29T00:00:00Z", "the day 29 is out of range"},
      {"1900-02-29T00:00:00Z", "the day 29 is out of range"},
      {"2025-04-31T00:00:00Z", "the day 31 is out of range"},
      {"2025-03-01T24:00:00Z", "the hour 24 is out of range"},
      {"2025-03-01T12:60:00Z", "the minute 60 is out of range"},
      {"2025-03-01T12:00:61Z", "the second 61 is out of range"},
      {"2025-03-01T12:00:60Z", "the second 60 is out of range"},
      {"2025-03-01T12:00:00+24:00", "the offset hour 24 is out of range"},
      {"2025-03-01T12:00:00+09:60", "the offset minute 60 is out of range"},
      {"2025-03-01T12:00:00+0900", "expected ':' after the offset hour"},
      {"2025-03-01T12:00:00", "expected 'Z' or a UTC offset such as +09:00 after the time"},
      {"2025-03-01 12:00:00Z", "expected 'T' after the date"},
      {"2025-3-01T12:00:00Z", "the month must be 2 digits"},
      {"2025-03-01T12:00:00.Z", "the fraction of a second needs at least one digit"},
      {"2025-03-01T12:00:00Zjunk", "unexpected characters after the UTC offset"},
      {"", "the year must be 4 digits"},
  };
  for (const auto& [text, message] : kInvalid) {
    const auto parsed = DateTime::parse(text);
    ASSERT_FALSE(parsed.has_value()) << "accepted: " << text;
    EXPECT_EQ(parsed.error().message(), message) << text;
  }
}

}  // namespace
}  // namespace zarvo::update
