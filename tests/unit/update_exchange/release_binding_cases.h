#pragma once

// The release-binding cases that the rule's own test (here) and the download's test (in
// update_faults/) decide alike, for a Windows NSIS build: a trusted comment, the version the
// update offers, the rule, and what comes of it. Header-only and free of test support, as the
// rule's test is portable and runs under Windows too.

#include <string>
#include <string_view>
#include <vector>

#include "update/package/release_binding.h"

namespace zarvo::testing {

// The platform keys of the build the cases are decided for.
inline const std::vector<std::string> kWindowsNsisKeys{"windows-x86_64-nsis", "windows-x86_64"};

inline constexpr std::string_view kNotBoundText =
    "The signature does not name the release it belongs to: its trusted comment carries no "
    "version and platform";

struct BindingCase {
  const char* what;
  std::string comment;
  std::string offered;
  update::BindingRule rule;
  std::string outcome;  // "accepted", or the error's text
};

// A comment bound to the offer, and two that name another release than the one offered.
inline std::vector<BindingCase> common_binding_cases() {
  using enum update::BindingRule;
  return {
      {"bound to the offer", "zarvo-release version:1.15.0 platform:windows-x86_64-nsis", "1.15.0",
       kRequired, "accepted"},
      {"an older release offered as a newer one",
       "zarvo-release version:1.15.0 platform:windows-x86_64-nsis", "99.0.0", kWhenPresent,
       "The package is signed as version 1.15.0, but the update offers version 99.0.0"},
      {"another platform's package", "zarvo-release version:1.15.0 platform:linux-x86_64", "1.15.0",
       kWhenPresent,
       "The package is signed for platform `linux-x86_64`, but this build is "
       "`windows-x86_64-nsis`, `windows-x86_64`"},
  };
}

}  // namespace zarvo::testing
