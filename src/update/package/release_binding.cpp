#include "update/package/release_binding.h"

#include <algorithm>
#include <string>

#include "base/try.h"
#include "config/url.h"
#include "update/exchange/shown_text.h"
#include "update/exchange/version.h"

namespace zarvo::update {
namespace {

UpdateError unbound(std::string text) {
  return {UpdateError::Kind::kUnboundPackage, std::move(text)};
}

// The comment itself is never quoted: a trusted comment is shown to nobody.
UpdateError malformed() {
  return unbound(
      "The signature's trusted comment is not in the form `zarvo-release version:V "
      "platform:KEY`");
}

// Whether the comment names the marker word anywhere, in any case. Such a comment is a claim and
// must be exact: a look-alike ("ZARVO-RELEASE …", " zarvo-release …", "zarvo-releasex …") would
// otherwise pass for a plain comment, which a build that does not require the bound form accepts.
bool mentions_marker(std::string_view comment) {
  return config::ascii_lower(comment).find("zarvo-release") != std::string::npos;
}

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// "a, b" with each item in backticks.
std::string listed(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) {
    out += (out.empty() ? "`" : ", `") + shown_text(item) + "`";
  }
  return out.empty() ? "none" : out;
}

}  // namespace

std::expected<std::optional<ReleaseClaim>, UpdateError> read_release_claim(
    std::string_view trusted_comment) {
  if (!mentions_marker(trusted_comment)) {
    return std::nullopt;
  }
  if (!trusted_comment.starts_with(kBoundCommentMarker)) {
    return std::unexpected(malformed());
  }
  std::string_view rest = trusted_comment.substr(kBoundCommentMarker.size());
  constexpr std::string_view kVersion = "version:";
  constexpr std::string_view kPlatform = " platform:";
  const std::size_t platform_at = rest.find(kPlatform);
  if (!rest.starts_with(kVersion) || platform_at == std::string_view::npos) {
    return std::unexpected(malformed());
  }
  const std::string_view version = rest.substr(kVersion.size(), platform_at - kVersion.size());
  std::string_view keys = rest.substr(platform_at + kPlatform.size());
  if (!Version::parse(version)) {
    return std::unexpected(malformed());
  }
  ReleaseClaim claim{std::string(version), {}};
  while (true) {
    const std::size_t comma = keys.find(',');
    const std::string_view key = keys.substr(0, comma);
    if (key.empty() || !std::ranges::all_of(key, is_key_char)) {
      return std::unexpected(malformed());
    }
    claim.platforms.emplace_back(key);
    if (comma == std::string_view::npos) {
      break;
    }
    keys.remove_prefix(comma + 1);
  }
  return claim;
}

std::expected<void, UpdateError> check_release_binding(
    std::string_view trusted_comment, std::string_view offered_version,
    const std::vector<std::string>& own_platform_keys, BindingRule rule) {
  const auto claim = ZARVO_TRY(read_release_claim(trusted_comment));
  if (!claim) {
    if (rule == BindingRule::kRequired) {
      return std::unexpected(
          unbound("The signature does not name the release it belongs to: its trusted comment "
                  "carries no version and platform"));
    }
    return {};
  }
  // Both texts are canonical versions, so equal versions are equal texts.
  const auto offered = Version::parse(offered_version);
  const auto signed_version = Version::parse(claim->version);
  if (!offered || !signed_version || !(*offered == *signed_version)) {
    return std::unexpected(unbound("The package is signed as version " +
                                   shown_text(claim->version) + ", but the update offers version " +
                                   shown_text(offered_version)));
  }
  const auto& platforms = claim->platforms;
  const bool ours = std::ranges::any_of(platforms, [&](const std::string& key) {
    return std::ranges::find(own_platform_keys, key) != own_platform_keys.end();
  });
  if (!ours) {
    return std::unexpected(unbound("The package is signed for platform " + listed(platforms) +
                                   ", but this build is " + listed(own_platform_keys)));
  }
  return {};
}

}  // namespace zarvo::update
