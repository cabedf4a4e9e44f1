#include "update/exchange/http_client.h"

#include <curl/curl.h>

#include <charconv>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include "config/app_config.h"
#include "update/exchange/extra_trust.h"
#include "update/exchange/server_check.h"
#include "update/exchange/shown_text.h"

namespace zarvo::update {
namespace {

using Kind = UpdateError::Kind;

constexpr int kMaxRedirects = 10;

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringDeleter {
  void operator()(char* s) const { curl_free(s); }
};

UpdateError builder_error() {
  return {Kind::kClientSetup, "builder error"};
}
// The URL came from the manifest or a redirect: it is shown escaped and cut short.
UpdateError with_url(std::string_view text, const std::string& url) {
  return {Kind::kHttp, std::string(text) + " for url (" + shown_url(url) + ")"};
}

bool curl_ready() {
  // Thread-safe once: the first request may come from any worker thread.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

std::optional<std::string> env(const char* lower, const char* upper) {
  for (const char* name : {lower, upper}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
      return std::string(value);
    }
  }
  return std::nullopt;
}

// The proxy the environment names for a URL scheme; empty for none.
std::string proxy_for_scheme(std::string_view scheme) {
  std::optional<std::string> proxy;
  if (scheme == "https") {
    proxy = env("https_proxy", "HTTPS_PROXY");
  } else if (scheme == "http" && std::getenv("REQUEST_METHOD") == nullptr) {
    // Under CGI, HTTP_PROXY is a request header the client sent, not a setting.
    proxy = env("http_proxy", "HTTP_PROXY");
  }
  if (!proxy) {
    proxy = env("all_proxy", "ALL_PROXY");
  }
  return proxy.value_or("");
}

struct ResolvedUrl {
  std::string text;
  std::string scheme;
};

// `location` resolved against `base`; none when it is no http or https URL.
std::optional<ResolvedUrl> resolve(const std::string& base, const std::string& location) {
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_URL, location.c_str(),
                   CURLU_URLENCODE | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  char* raw_url = nullptr;
  char* raw_scheme = nullptr;
  if (curl_url_get(u.get(), CURLUPART_URL, &raw_url, 0) != CURLUE_OK) {
    return std::nullopt;
  }
  std::unique_ptr<char, CurlStringDeleter> url_text(raw_url);
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &raw_scheme, 0) != CURLUE_OK) {
    return std::nullopt;
  }
  std::unique_ptr<char, CurlStringDeleter> scheme(raw_scheme);
  ResolvedUrl out{url_text.get(), scheme.get()};
  if (out.scheme != "http" && out.scheme != "https") {
    return std::nullopt;
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The state of one hop, shared with libcurl's callbacks.
struct Hop {
  CURL* easy = nullptr;
  const HeadCallback* on_head = nullptr;
  const ChunkCallback* on_chunk = nullptr;

  std::optional<std::uint64_t> content_length;
  std::optional<std::string> location;
  HttpResponseHead head;
  bool head_done = false;
  bool redirect = false;
  bool stopped_by_head = false;
  bool aborted_by_chunk = false;
  std::exception_ptr failure;

  void header_line(std::string_view line) {
    if (head_done) {
      return;  // trailers of a chunked body
    }
    if (line.starts_with("HTTP/")) {  // a new answer (after an interim 1xx one)
      content_length.reset();
      location.reset();
      return;
    }
    const std::string_view value_line = trim(line);
    if (value_line.empty()) {
      end_of_headers();
      return;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
      return;
    }
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trim(line.substr(colon + 1));
    if (iequals(name, "content-length")) {
      std::uint64_t n = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (ec == std::errc() && end == value.data() + value.size() && !value.empty()) {
        content_length = n;
      } else {
        content_length.reset();
      }
    } else if (iequals(name, "location")) {
      location = std::string(value);
    }
  }

  void end_of_headers() {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) {
      return;  // interim answer; the real one follows
    }
    head_done = true;
    if (is_followed_redirect(status) && location.has_value()) {
      redirect = true;
      return;
    }
    head.status = status;
    head.reason = std::string(reason_phrase(status));
    head.content_length = content_length;
    if (*on_head && !(*on_head)(head)) {
      stopped_by_head = true;
    }
  }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const std::size_t n = size * count;
  try {
    hop->header_line(std::string_view(data, n));
  } catch (...) {
    hop->failure = std::current_exception();
    return 0;
  }
  // A redirect's body is not wanted, nor is a body the caller declined.
  return hop->redirect || hop->stopped_by_head ? 0 : n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const std::size_t n = size * count;
  try {
    if (*hop->on_chunk &&
        !(*hop->on_chunk)(std::span(reinterpret_cast<const std::byte*>(data), n))) {
      hop->aborted_by_chunk = true;
      return 0;
    }
  } catch (...) {
    hop->failure = std::current_exception();
    return 0;
  }
  return n;
}

}  // namespace

UpdateError body_error(BodyErrorForm form, const std::string& url) {
  constexpr std::string_view kText = "error decoding response body";
  return form == BodyErrorForm::kWithUrl ? with_url(kText, url)
                                         : UpdateError{Kind::kHttp, std::string(kText)};
}

UpdateError insecure_transport_error(std::string_view url) {
  return {Kind::kInsecureTransport,
          "refused to fetch over an insecure protocol; the updater allows only `https`: " +
              shown_url(url)};
}

std::string_view user_agent() {
  static const std::string agent = "zarvo-updater/" + std::string(config::kVersion);
  return agent;
}

std::expected<HttpResponseHead, UpdateError> http_get(
    const std::string& url, std::string_view accept, const HttpClientOptions& options,
    const HeadCallback& on_head, const ChunkCallback& on_chunk, BodyErrorForm body_error_form) {
  if (!curl_ready()) {
    return std::unexpected(builder_error());
  }
  std::optional<ExtraTrust> extra_trust;
  if (!options.extra_ca_pem.empty()) {
    extra_trust = ExtraTrust::from_pem(options.extra_ca_pem);
    if (!extra_trust) {
      return std::unexpected(builder_error());
    }
  }
  std::optional<ServerCheck> server_check = ServerCheck::make(options);
  if (!server_check) {
    return std::unexpected(builder_error());
  }
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) {
    return std::unexpected(builder_error());
  }
  const std::string accept_header = "Accept: " + std::string(accept);
  std::unique_ptr<curl_slist, SlistDeleter> headers(
      curl_slist_append(nullptr, accept_header.c_str()));
  if (!headers) {
    return std::unexpected(builder_error());
  }
  const std::string agent(user_agent());
  const std::string no_proxy = env("no_proxy", "NO_PROXY").value_or("");

  CURL* h = easy.get();
  bool ok = true;
  const auto set = [&ok](CURLcode rc) { ok = ok && rc == CURLE_OK; };
  set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(h, CURLOPT_HTTPGET, 1L));
  set(curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1}));
  set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L));  // followed below, hop by hop
  set(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
  set(curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str()));
  set(curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  set(curl_easy_setopt(h, CURLOPT_NOPROXY, no_proxy.c_str()));
  set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, options.accept_invalid_certs ? 0L : 1L));
  set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, options.accept_invalid_hostnames ? 0L : 2L));
  if (extra_trust && !extra_trust->apply_to(h)) {
    ok = false;
  }
  if (!server_check->apply_to(h)) {
    ok = false;
  }
  set(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header));
  set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body));
  if (!ok) {
    return std::unexpected(builder_error());
  }

  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  char* raw_scheme = nullptr;
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_SCHEME, &raw_scheme, 0) != CURLUE_OK) {
    return std::unexpected(builder_error());
  }
  const std::unique_ptr<char, CurlStringDeleter> scheme(raw_scheme);
  ResolvedUrl current{url, scheme.get()};
  if (options.https_only && current.scheme != "https") {
    return std::unexpected(insecure_transport_error(url));
  }

  for (int redirects = 0;; ++redirects) {
    Hop hop;
    hop.easy = h;
    hop.on_head = &on_head;
    hop.on_chunk = &on_chunk;
    const std::string proxy = proxy_for_scheme(current.scheme);
    ok = true;
    set(curl_easy_setopt(h, CURLOPT_URL, current.text.c_str()));
    set(curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str()));
    set(curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop));
    set(curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop));
    if (!ok) {
      return std::unexpected(builder_error());
    }
    const CURLcode rc = curl_easy_perform(h);
    if (hop.failure) {
      std::rethrow_exception(hop.failure);
    }
    if (hop.stopped_by_head) {
      return hop.head;
    }
    if (hop.redirect) {
      if (redirects >= kMaxRedirects) {
        return std::unexpected(with_url("error following redirect", url));
      }
      auto next = resolve(current.text, *hop.location);
      if (!next) {
        return std::unexpected(with_url("error following redirect", url));
      }
      if (options.https_only && next->scheme != "https") {
        return std::unexpected(
            UpdateError(Kind::kHttp, with_url("error following redirect", url).message() +
                                         ": a redirect to insecure `" + next->scheme +
                                         "` was refused (" + shown_url(next->text) + ")"));
      }
      current = *std::move(next);
      continue;
    }
    if (hop.aborted_by_chunk) {
      return std::unexpected(body_error(body_error_form, url));
    }
    if (rc != CURLE_OK) {
      return std::unexpected(hop.head_done ? body_error(body_error_form, url)
                                           : with_url("error sending request", url));
    }
    if (!hop.head_done) {
      return std::unexpected(with_url("error sending request", url));
    }
    return hop.head;
  }
}

}  // namespace zarvo::update
