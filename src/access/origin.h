#pragma once

// Whether a calling document is the program's own local content or a remote page.

#include <string>
#include <string_view>
#include <vector>

namespace zarvo::access {

enum class Origin { kLocal, kRemote };

// Which document URLs belong to the program's own local content origin.
struct LocalOriginRule {
  std::string scheme;  // e.g. "zarvo", or "http" where the pages are served on a host name
  std::string host;    // e.g. "localhost", or "zarvo.localhost"
  // Also accept the "https" form of an "http" origin (where the web view serves both).
  bool accept_https_form = false;
  // Custom schemes registered with the web view: a document on "<scheme>.localhost" under the
  // local origin's scheme is local too.
  std::vector<std::string> custom_schemes;
};

// The rule for the local origin a shell declares ("scheme://host",
// shell::platform::local_origin()): that scheme and host, the https form of an "http" origin too,
// since a web view that serves pages on a loopback host name answers both, and the local
// content's custom scheme. An origin that does not parse makes every document remote.
[[nodiscard]] LocalOriginRule local_origin_rule(std::string_view origin);

// Local when the URL has the local origin's scheme and host, or its host is
// "<registered scheme>.localhost" under the local origin's scheme. Anything else, including a
// URL that does not parse, is remote. Scheme and host compare without regard to case.
[[nodiscard]] Origin classify_origin(std::string_view document_url, const LocalOriginRule& rule);

}  // namespace zarvo::access
