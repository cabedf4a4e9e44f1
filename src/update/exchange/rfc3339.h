#pragma once

// The manifest's publication date: RFC 3339 date-times, read and checked.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "update/update_error.h"

namespace zarvo::update {

// A date-time with its UTC offset, as written in RFC 3339 (2025-03-01T12:00:00+09:00).
struct DateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;  // 60 only for a leap second
  std::uint32_t nanosecond = 0;
  int offset_minutes = 0;  // east of UTC

  // Parses a whole RFC 3339 date-time. The error, a manifest error, names the field that is wrong.
  [[nodiscard]] static std::expected<DateTime, UpdateError> parse(std::string_view text);

  // 2025-03-01T12:00:00Z, 2025-03-01T12:00:00.5+09:00.
  std::string to_string() const;

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

}  // namespace zarvo::update
