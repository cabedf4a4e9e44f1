/*
 * Decides whether a document URL counts as the program's own content. One function turns a
 * declared origin into a lower-cased rule; the other parses a document URL and tests it against
 * such a rule, answering remote unless a test succeeds.
 */
#include "access/origin.h"

#include "config/url.h"
#include "shell/local_content.h"

namespace zarvo::access {

LocalOriginRule local_origin_rule(std::string_view origin) {
  auto url = config::Url::parse(origin);
  if (!url) {
    // This empty rule matches no document, because classify_origin turns away an empty host before
    // it compares.
    return {};
  }
  const std::string scheme = config::ascii_lower(url->scheme());
  return LocalOriginRule{.scheme = scheme,
                         .host = config::ascii_lower(url->host()),
                         .accept_https_form = scheme == "http",
                         .custom_schemes = {std::string(shell::kLocalScheme)}};
}

Origin classify_origin(std::string_view document_url, const LocalOriginRule& rule) {
  auto url = config::Url::parse(document_url);
  if (!url) {
    return Origin::kRemote;
  }
  const std::string scheme = config::ascii_lower(url->scheme());
  const std::string host = config::ascii_lower(url->host());
  const std::string local_scheme = config::ascii_lower(rule.scheme);
  if (host.empty()) {
    return Origin::kRemote;
  }
  const bool scheme_matches =
      scheme == local_scheme ||
      (rule.accept_https_form && local_scheme == "http" && scheme == "https");
  if (scheme_matches && host == config::ascii_lower(rule.host)) {
    return Origin::kLocal;
  }
  constexpr std::string_view kSuffix = ".localhost";
  if (scheme == local_scheme && host.ends_with(kSuffix)) {
    const std::string_view name = std::string_view(host).substr(0, host.size() - kSuffix.size());
    for (const auto& custom : rule.custom_schemes) {
      if (!name.empty() && name == config::ascii_lower(custom)) {
        return Origin::kLocal;
      }
    }
  }
  return Origin::kRemote;
}

}  // namespace zarvo::access
