#pragma once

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

// The two forms the shells serve local content in. Linux: a custom URI scheme of the web
// context, zarvo://localhost. Windows: pages on a host name of the loopback domain,
// http://zarvo.localhost (and its https form).
LocalOriginRule custom_scheme_local_origin();
LocalOriginRule localhost_local_origin();

// The form of the platform this program is built for; each platform's file names its own.
LocalOriginRule platform_local_origin();

// Local when the URL has the local origin's scheme and host, or its host is
// "<registered scheme>.localhost" under the local origin's scheme. Anything else, including a
// URL that does not parse, is remote. Scheme and host compare without regard to case.
[[nodiscard]] Origin classify_origin(std::string_view document_url, const LocalOriginRule& rule);

}  // namespace zarvo::access
