#pragma once

// The rule that a package's signature names the release it belongs to.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/update_error.h"

namespace zarvo::update {

// Whether a package's signature must name the release it belongs to.
enum class BindingRule {
  kWhenPresent,  // a trusted comment in the bound form is checked; a plain one is accepted
  kRequired,     // only a trusted comment in the bound form is accepted
};

// The release a signature vouches for, from a trusted comment in the bound form the release tool
// writes:
//
//   zarvo-release version:VERSION platform:KEY[,KEY...]
//
// single spaces, nothing before or after; VERSION is the canonical version (no leading "v").
struct ReleaseClaim {
  std::string version;
  std::vector<std::string> platforms;
};

inline constexpr std::string_view kBoundCommentMarker = "zarvo-release ";

// The claim of a trusted comment; none for a plain comment, one that does not name the marker
// word "zarvo-release" in any case. A comment that names it but is not exactly the bound form is
// an error, whose text does not quote the comment.
[[nodiscard]] std::expected<std::optional<ReleaseClaim>, UpdateError> read_release_claim(
    std::string_view trusted_comment);

// Checks a verified trusted comment against the offer: a bound comment must name the offered
// version and one of this build's platform keys; a plain comment passes only under kWhenPresent.
[[nodiscard]] std::expected<void, UpdateError> check_release_binding(
    std::string_view trusted_comment, std::string_view offered_version,
    const std::vector<std::string>& own_platform_keys, BindingRule rule);

}  // namespace zarvo::update
