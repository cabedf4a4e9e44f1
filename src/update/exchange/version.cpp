/*
 * Parses semantic versions strictly, writes them back and puts them in a total order.
 * Version::parse consumes the three numbers from the front, then splits what is left at the first
 * '+' into pre-release and build identifiers. Identifiers stay strings, so digits of any length
 * can be compared without overflow and leading zeros in build metadata survive. Comparison goes
 * from the numbers to the pre-release and then the build, the last two sharing
 * compare_identifiers.
 */
#include "update/exchange/version.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "base/try.h"

namespace zarvo::update {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// True for an empty string too; take_identifiers lets no empty identifier into a parsed version.
bool all_digits(std::string_view s) {
  return std::ranges::all_of(s, is_digit);
}

// A character for an error message; bytes that would upset a terminal are escaped.
std::string describe(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7f) {
    return std::string("'") + c + "'";
  }
  constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("byte 0x") + kHex[byte >> 4] + kHex[byte & 0xf];
}

// Reads one of the three numbers from the front of `rest`.
std::expected<std::uint64_t, UpdateError> take_number(std::string_view& rest,
                                                      std::string_view name) {
  // `rest` moves forward only on success, so on failure it still starts at the offending text.
  std::size_t len = 0;
  while (len < rest.size() && is_digit(rest[len])) {
    ++len;
  }
  if (len == 0) {
    if (rest.empty()) {
      return std::unexpected(manifest_error("unexpected end of input while parsing the " +
                                            std::string(name) + " version number"));
    }
    return std::unexpected(manifest_error("unexpected character " + describe(rest.front()) +
                                          " while parsing the " + std::string(name) +
                                          " version number"));
  }
  // A lone "0" is fine, "01" is not.
  if (len > 1 && rest.front() == '0') {
    return std::unexpected(
        manifest_error("invalid leading zero in the " + std::string(name) + " version number"));
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + len, value);
  // The digits were checked above, so what can fail here is the size: 18446744073709551616 is one
  // too large.
  if (ec != std::errc() || end != rest.data() + len) {
    return std::unexpected(
        manifest_error("the " + std::string(name) + " version number does not fit in 64 bits"));
  }
  rest.remove_prefix(len);
  return value;
}

// Splits dot-separated identifiers; `numeric_leading_zero` rejects 01-style digit identifiers.
std::expected<std::vector<std::string>, UpdateError> take_identifiers(
    std::string_view text, std::string_view what, bool numeric_leading_zero_allowed) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view id =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Also catches a leading, doubled or trailing dot, and an empty `text`: "beta." yields "beta"
    // and then an empty identifier.
    if (id.empty()) {
      return std::unexpected(manifest_error("empty identifier in the " + std::string(what)));
    }
    for (const char c : id) {
      if (!is_identifier_char(c)) {
        return std::unexpected(
            manifest_error("unexpected character " + describe(c) + " in the " + std::string(what)));
      }
    }
    // Concerns digit-only identifiers: "01" is refused in a pre-release, while "01a" and "0" pass.
    if (!numeric_leading_zero_allowed && id.size() > 1 && id.front() == '0' && all_digits(id)) {
      return std::unexpected(manifest_error("invalid leading zero in the " + std::string(what)));
    }
    out.emplace_back(id);
    if (dot == std::string_view::npos) {
      return out;
    }
    start = dot + 1;
  }
}

// Two digit strings by value, whatever their leading zeros.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  const auto strip = [](std::string_view s) {
    const std::size_t first = s.find_first_not_of('0');
    // A string of zeros becomes empty, so "0" and "000" compare equal.
    return first == std::string_view::npos ? std::string_view{} : s.substr(first);
  };
  const std::string_view x = strip(a);
  const std::string_view y = strip(b);
  // With the zeros gone, more digits mean a larger number: "10" beats "9" by length. At equal
  // length, character order is numeric order, so nothing has to be converted to an integer.
  if (x.size() != y.size()) {
    return x.size() <=> y.size();
  }
  return x.compare(y) <=> 0;
}

// How two digit identifiers of equal value compare.
enum class EqualDigits { kEqual, kMoreLeadingZerosHigher };

// Identifiers from the left: digits-only ones by value and below the others, which compare in
// ASCII order; when all shared ones are equal the longer list ranks higher.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b,
                                         EqualDigits equal_digits) {
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    const bool a_num = all_digits(a[i]);
    const bool b_num = all_digits(b[i]);
    std::strong_ordering c = std::strong_ordering::equal;
    if (a_num && b_num) {
      c = compare_numeric(a[i], b[i]);
      // Breaks the tie between "01" and "1", which have the same value: the longer one has more
      // zeros and ranks higher. Without it, builds with different texts could compare equal.
      if (c == 0 && equal_digits == EqualDigits::kMoreLeadingZerosHigher) {
        c = a[i].size() <=> b[i].size();
      }
    } else if (a_num != b_num) {
      c = a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      c = a[i].compare(b[i]) <=> 0;
    }
    if (c != 0) {
      return c;
    }
  }
  // Reached when the shared identifiers tie: "beta.1" ranks above "beta".
  return a.size() <=> b.size();
}

std::strong_ordering compare_pre_release(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
  // No pre-release ranks above any pre-release.
  if (a.empty() || b.empty()) {
    // The operands are swapped on purpose: with `a` empty and two identifiers in `b`, 2 <=> 0
    // makes `a` the greater. Two empty lists are equal.
    return b.size() <=> a.size();
  }
  // Parsed pre-releases hold no digit identifiers with leading zeros, so equal value already means
  // equal text.
  return compare_identifiers(a, b, EqualDigits::kEqual);
}

// The longer-list rule also puts "no build metadata" lowest.
std::strong_ordering compare_build(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) {
  return compare_identifiers(a, b, EqualDigits::kMoreLeadingZerosHigher);
}

std::string join(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) {
    // Testing the output instead of an index works because parsed identifiers are never empty.
    if (!out.empty()) {
      out += '.';
    }
    out += id;
  }
  return out;
}

}  // namespace

std::expected<Version, UpdateError> Version::parse(std::string_view text) {
  if (text.empty()) {
    return std::unexpected(manifest_error("empty string, expected a semantic version"));
  }
  Version v;
  std::string_view rest = text;
  // The pointers lead into `v`, so the loop fills its fields in place, in the order the text has
  // them.
  const std::pair<std::uint64_t*, std::string_view> parts[] = {
      {&v.major, "major"}, {&v.minor, "minor"}, {&v.patch, "patch"}};
  for (std::size_t i = 0; i < 3; ++i) {
    *parts[i].first = ZARVO_TRY(take_number(rest, parts[i].second));
    // A dot has to follow major and minor but not patch, so "1.2" fails with an unexpected end
    // after the minor number.
    if (i < 2) {
      if (rest.empty() || rest.front() != '.') {
        return std::unexpected(manifest_error(
            rest.empty() ? "unexpected end of input after the " + std::string(parts[i].second) +
                               " version number"
                         : "unexpected character " + describe(rest.front()) + " after the " +
                               std::string(parts[i].second) + " version number"));
      }
      rest.remove_prefix(1);
    }
  }
  // The '+' is looked for before any '-', since build metadata may contain hyphens: in 1.0.0+a-b
  // nothing is pre-release. A second '+' lands in the build part and is refused there as a
  // character.
  const std::size_t plus = rest.find('+');
  std::string_view pre = rest.substr(0, plus);
  std::string_view build =
      plus == std::string_view::npos ? std::string_view{} : rest.substr(plus + 1);
  // Whatever stands between the patch number and the '+' must begin with a hyphen, so "1.2.3x" is
  // refused here. "1.2.3-" gets past this test and fails as an empty identifier.
  if (!pre.empty()) {
    if (pre.front() != '-') {
      return std::unexpected(manifest_error("unexpected character " + describe(pre.front()) +
                                            " after the patch version number"));
    }
    v.pre_release = ZARVO_TRY(take_identifiers(pre.substr(1), "pre-release version", false));
  }
  // Tests for the '+' and not for a non-empty `build`, so that "1.2.3+" is an error and not a
  // version without metadata.
  if (plus != std::string_view::npos) {
    v.build = ZARVO_TRY(take_identifiers(build, "build metadata", true));
  }
  return v;
}

std::string Version::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) {
    out += '-';
    out += join(pre_release);
  }
  if (!build.empty()) {
    out += '+';
    out += join(build);
  }
  return out;
}

// The first difference decides. Equality in the header is defined through this operator, so build
// metadata counts there as well: 1.0.0 and 1.0.0+1 are not equal.
std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (const auto c = a.major <=> b.major; c != 0) {
    return c;
  }
  if (const auto c = a.minor <=> b.minor; c != 0) {
    return c;
  }
  if (const auto c = a.patch <=> b.patch; c != 0) {
    return c;
  }
  if (const auto c = compare_pre_release(a.pre_release, b.pre_release); c != 0) {
    return c;
  }
  return compare_build(a.build, b.build);
}

}  // namespace zarvo::update
