/*
 * Turns the manifest's date text into a DateTime and back. DateTime::parse drives a Reader from
 * left to right, checking the range of each two-digit field as soon as it is read, and gives up at
 * the first error. The order matters twice: the day's limit needs the year and month, and a second
 * of 60 can only be judged once the UTC offset is known. to_string writes a normalized form, so
 * the text may differ from the one parsed.
 */
#include "update/exchange/rfc3339.h"

#include <cstdlib>
#include <utility>

#include "base/try.h"

namespace zarvo::update {
namespace {

bool is_leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must already be 1 to 12, as it indexes the table; parse checks it before asking.
// February 2024 gives 29, February 1900 gives 28.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// A cursor that only moves forward over text it does not own, so the text has to outlive it.
class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}

  bool done() const { return rest_.empty(); }
  // The '\0' at the end matches none of the characters parse looks for, so its callers need no
  // separate test for the end.
  char peek() const { return rest_.empty() ? '\0' : rest_.front(); }

  // Exactly `width` digits.
  std::expected<int, UpdateError> digits(int width, std::string_view field) {
    // Widths here are 2 and 4, so the value stays below 10000 and cannot overflow an int.
    int value = 0;
    for (int i = 0; i < width; ++i) {
      if (rest_.empty() || rest_.front() < '0' || rest_.front() > '9') {
        return std::unexpected(manifest_error("the " + std::string(field) + " must be " +
                                              std::to_string(width) + " digits"));
      }
      value = value * 10 + (rest_.front() - '0');
      rest_.remove_prefix(1);
    }
    return value;
  }

  // Takes one character out of `options`; the error names the first of them, so "Tt" accepts both
  // cases but asks for 'T'.
  std::expected<void, UpdateError> expect(std::string_view options, std::string_view after) {
    if (rest_.empty() || options.find(rest_.front()) == std::string_view::npos) {
      return std::unexpected(manifest_error("expected '" + std::string(1, options.front()) +
                                            "' after the " + std::string(after)));
    }
    rest_.remove_prefix(1);
    return {};
  }

  // Needs at least one character left; parse peeks at it first.
  void skip() { rest_.remove_prefix(1); }

 private:
  std::string_view rest_;
};

// Appends V with at least two digits. Built by appending rather than `"0" + std::to_string(v)`:
// GCC 12 at -O3 reports a false -Wrestrict on that form (its bug 105329).
void append_two(std::string& out, int v) {
  if (v < 10) {
    out += '0';
  }
  out += std::to_string(v);
}

}  // namespace

std::expected<DateTime, UpdateError> DateTime::parse(std::string_view text) {
  Reader r(text);
  DateTime dt;
  const auto range = [](int value, int low, int high,
                        std::string_view field) -> std::expected<int, UpdateError> {
    if (value < low || value > high) {
      return std::unexpected(manifest_error("the " + std::string(field) + " " +
                                            std::to_string(value) + " is out of range"));
    }
    return value;
  };

  dt.year = ZARVO_TRY(r.digits(4, "year"));
  ZARVO_TRY(r.expect("-", "year"));
  dt.month = ZARVO_TRY(r.digits(2, "month"));
  dt.month = ZARVO_TRY(range(dt.month, 1, 12, "month"));
  ZARVO_TRY(r.expect("-", "month"));
  dt.day = ZARVO_TRY(r.digits(2, "day"));
  dt.day = ZARVO_TRY(range(dt.day, 1, days_in_month(dt.year, dt.month), "day"));
  ZARVO_TRY(r.expect("Tt", "date"));
  dt.hour = ZARVO_TRY(r.digits(2, "hour"));
  dt.hour = ZARVO_TRY(range(dt.hour, 0, 23, "hour"));
  ZARVO_TRY(r.expect(":", "hour"));
  dt.minute = ZARVO_TRY(r.digits(2, "minute"));
  dt.minute = ZARVO_TRY(range(dt.minute, 0, 59, "minute"));
  ZARVO_TRY(r.expect(":", "minute"));
  dt.second = ZARVO_TRY(r.digits(2, "second"));
  // Lets 60 through for now; whether it can be a leap second is decided after the offset.
  dt.second = ZARVO_TRY(range(dt.second, 0, 60, "second"));

  if (r.peek() == '.') {
    r.skip();
    if (r.peek() < '0' || r.peek() > '9') {
      return std::unexpected(manifest_error("the fraction of a second needs at least one digit"));
    }
    // The first digit counts hundreds of millions of nanoseconds, so ".5" gives 500000000. After
    // nine digits the scale has reached 0, and further digits are consumed but add nothing.
    int scale = 100'000'000;
    while (r.peek() >= '0' && r.peek() <= '9') {
      // Digits past nanoseconds are dropped.
      dt.nanosecond += static_cast<std::uint32_t>((r.peek() - '0') * scale);
      scale /= 10;
      r.skip();
    }
  }

  if (r.peek() == 'Z' || r.peek() == 'z') {
    r.skip();
  } else if (r.peek() == '+' || r.peek() == '-') {
    const int sign = r.peek() == '-' ? -1 : 1;
    r.skip();
    int hours = ZARVO_TRY(r.digits(2, "offset hour"));
    hours = ZARVO_TRY(range(hours, 0, 23, "offset hour"));
    ZARVO_TRY(r.expect(":", "offset hour"));
    int minutes = ZARVO_TRY(r.digits(2, "offset minute"));
    minutes = ZARVO_TRY(range(minutes, 0, 59, "offset minute"));
    // The sign covers hours and minutes alike: -05:30 becomes -330. Both "-00:00" and "Z" end up
    // as 0.
    dt.offset_minutes = sign * (hours * 60 + minutes);
  } else {
    return std::unexpected(
        manifest_error("expected 'Z' or a UTC offset such as +09:00 after the time"));
  }
  if (!r.done()) {
    return std::unexpected(manifest_error("unexpected characters after the UTC offset"));
  }

  // Taking the offset away gives the UTC minute. 08:59:60+09:00 is 539 - 540 = -1, which the
  // second modulo lifts to 1439, that is 23:59; % alone would leave it negative.
  if (dt.second == 60) {
    // A leap second is inserted at the end of a UTC day only.
    const int utc_minute = ((dt.hour * 60 + dt.minute - dt.offset_minutes) % 1440 + 1440) % 1440;
    if (utc_minute != 23 * 60 + 59) {
      return std::unexpected(manifest_error("the second 60 is out of range"));
    }
  }
  return dt;
}

std::string DateTime::to_string() const {
  std::string out = std::to_string(year);
  // Pads the year to four digits, 33 to "0033". The min keeps the unsigned subtraction from
  // wrapping for a longer year.
  out.insert(0, 4 - std::min<std::size_t>(4, out.size()), '0');
  const std::pair<char, int> fields[] = {
      {'-', month}, {'-', day}, {'T', hour}, {':', minute}, {':', second}};
  for (const auto& [separator, value] : fields) {
    out += separator;
    append_two(out, value);
  }
  if (nanosecond != 0) {
    std::string frac = std::to_string(nanosecond);
    // Leading zeros carry the place value: 5000000 becomes "005000000" and is then trimmed to
    // "005". This relies on nanosecond staying below a billion, as parse leaves it.
    frac.insert(0, 9 - frac.size(), '0');
    // Stops before the string runs empty, since a nonzero value has a nonzero digit.
    while (frac.back() == '0') {
      frac.pop_back();
    }
    out += "." + frac;
  }
  if (offset_minutes == 0) {
    out += "Z";
  } else {
    // Split without the sign, which is written once in front: -330 gives 5 and 30, so "-05:30".
    const int m = std::abs(offset_minutes);
    out += offset_minutes < 0 ? '-' : '+';
    append_two(out, m / 60);
    out += ':';
    append_two(out, m % 60);
  }
  return out;
}

}  // namespace zarvo::update
