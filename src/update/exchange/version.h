#pragma once

// Semantic versions: parsed, ordered, and compared with the running one.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "update/update_error.h"

namespace zarvo::update {

// A semantic version: MAJOR.MINOR.PATCH, optional pre-release and build identifiers.
//
// The order is a total one: semantic-version precedence first, then build metadata decides
// (none lowest; identifiers from the left, digits-only below others, digit identifiers by value
// and then by more leading zeros, others in ASCII order, the longer list higher). So
// 1.14.0+2 > 1.14.0+1 > 1.14.0.
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  // Strict parse of the whole text. The error, a manifest error since that is where versions come
  // from, names what is wrong.
  [[nodiscard]] static std::expected<Version, UpdateError> parse(std::string_view text);

  // The canonical text, as parsed: 1.15.0-beta.1+7.
  std::string to_string() const;

  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
  friend bool operator==(const Version& a, const Version& b) {
    return (a <=> b) == std::strong_ordering::equal;
  }
};

}  // namespace zarvo::update
