/*
 * Runs the release-binding rule over one table of cases and compares each result, flattened to a
 * string, with the expected text. The table starts from the cases shared with the download's test
 * and adds rows decided here alone: key lists, version spelling, malformed markers and plain
 * comments. Each row goes through one helper that fixes the platform keys to the Windows NSIS
 * pair, so rows vary just the comment, the offered version and the rule.
 */
#include "update/package/release_binding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "release_binding_cases.h"

namespace zarvo::update {
namespace {

using testing::BindingCase;

// Folds success and failure into one string, so a row needs a single expected column: "accepted",
// or the exact error text.
std::string outcome(std::string_view comment, std::string_view offered, BindingRule rule) {
  const auto checked = check_release_binding(comment, offered, testing::kWindowsNsisKeys, rule);
  return checked ? "accepted" : checked.error().message();
}

TEST(ReleaseBindingRule, ABoundCommentMustNameTheOfferAndOneOfOurPlatforms) {
  constexpr auto kWhenPresent = BindingRule::kWhenPresent;
  constexpr auto kRequired = BindingRule::kRequired;
  // A std::string because BindingCase::outcome is one, and a string_view does not convert to it
  // implicitly.
  const std::string kNotBound(testing::kNotBoundText);
  // Never followed by the comment: a trusted comment is shown to nobody.
  const std::string kForm =
      "The signature's trusted comment is not in the form `zarvo-release version:V "
      "platform:KEY`";
  std::vector<BindingCase> cases = testing::common_binding_cases();
  // The rule argument matters for plain comments: the same one is accepted under kWhenPresent and
  // gives kNotBound under kRequired. A comment that contains the marker but is malformed gives
  // kForm even under kWhenPresent. Versions must match down to the build metadata, so 1.15.0 does
  // not cover an offer of 1.15.0+1. One matching key in a list is enough:
  // `linux-x86_64,windows-x86_64` passes through its second key.
  const BindingCase more[] = {
      {"the generic key among others",
       "zarvo-release version:1.15.0 platform:linux-x86_64,windows-x86_64", "1.15.0", kRequired,
       "accepted"},
      {"pre-release and build metadata",
       "zarvo-release version:2.0.0-beta.1+7 platform:windows-x86_64", "2.0.0-beta.1+7", kRequired,
       "accepted"},
      {"other build metadata is another version",
       "zarvo-release version:1.15.0 platform:windows-x86_64", "1.15.0+1", kWhenPresent,
       "The package is signed as version 1.15.0, but the update offers version 1.15.0+1"},
      {"another installer type", "zarvo-release version:1.15.0 platform:windows-x86_64-msi",
       "1.15.0", kWhenPresent,
       "The package is signed for platform `windows-x86_64-msi`, but this build is "
       "`windows-x86_64-nsis`, `windows-x86_64`"},
      {"no platform", "zarvo-release version:1.15.0", "1.15.0", kWhenPresent, kForm},
      {"an empty key", "zarvo-release version:1.15.0 platform:windows-x86_64,", "1.15.0",
       kWhenPresent, kForm},
      {"a leading v", "zarvo-release version:v1.15.0 platform:windows-x86_64", "1.15.0",
       kWhenPresent, kForm},
      {"no version", "zarvo-release version:latest platform:windows-x86_64", "1.15.0", kWhenPresent,
       kForm},
      {"something after the keys", "zarvo-release version:1.15.0 platform:windows-x86_64 x",
       "1.15.0", kWhenPresent, kForm},
      {"a comment holding a terminal control", "zarvo-release version:1.15.0\x1b[2J", "1.15.0",
       kWhenPresent, kForm},
      // Look-alikes of the marker are claims too, and malformed ones: none passes as plain.
      {"the marker in capitals", "ZARVO-RELEASE version:1.13.0 platform:windows-x86_64", "1.15.0",
       kWhenPresent, kForm},
      {"the marker capitalised", "Zarvo-release version:1.13.0 platform:windows-x86_64", "1.15.0",
       kWhenPresent, kForm},
      {"a space before the marker", " zarvo-release version:1.13.0 platform:windows-x86_64",
       "1.15.0", kWhenPresent, kForm},
      {"a tab after the marker", "zarvo-release\tversion:1.13.0 platform:windows-x86_64", "1.15.0",
       kWhenPresent, kForm},
      {"two spaces after the marker", "zarvo-release  version:1.13.0 platform:windows-x86_64",
       "1.15.0", kWhenPresent, kForm},
      {"a longer word", "zarvo-releasex version:1.13.0 platform:windows-x86_64", "1.15.0",
       kWhenPresent, kForm},
      {"the marker inside a plain comment", "timestamp:1700000000\tfile:zarvo-release.exe",
       "1.15.0", kWhenPresent, kForm},
      {"plain comment, compatible", "timestamp:1700000000\tfile:setup.exe\thashed", "1.15.0",
       kWhenPresent, "accepted"},
      {"plain comment, required", "timestamp:1700000000\tfile:setup.exe\thashed", "1.15.0",
       kRequired, kNotBound},
      {"a plain comment that mentions a version", "setup.exe version:1.15.0", "1.15.0", kRequired,
       kNotBound},
      {"an empty comment, required", "", "1.15.0", kRequired, kNotBound},
  };
  cases.insert(cases.end(), std::begin(more), std::end(more));
  for (const auto& c : cases) {
    // A non-fatal check, so one wrong row does not hide the rows after it; `what` tells which row
    // failed.
    EXPECT_EQ(outcome(c.comment, c.offered, c.rule), c.outcome) << c.what;
  }
}

}  // namespace
}  // namespace zarvo::update
