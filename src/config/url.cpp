#include "config/url.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace zarvo::config {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringDeleter {
  void operator()(char* s) const { curl_free(s); }
};
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

// An absent part and a failed read both give an empty string. The text curl allocates is owned
// before it is copied, so it is freed even if the copy throws.
std::string get_part(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(u, part, &raw, flags) != CURLUE_OK || raw == nullptr) {
    return {};
  }
  CurlString owned(raw);
  return owned.get();
}

}  // namespace

std::expected<Url, ConfigError> Url::parse(std::string_view text) {
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle) {
    return std::unexpected(ConfigError(ConfigError::Kind::kUrl, "out of memory"));
  }
  const std::string owned(text);
  const CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(),
                                    CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE);
  if (rc != CURLUE_OK) {
    return std::unexpected(ConfigError(ConfigError::Kind::kUrl, curl_url_strerror(rc)));
  }
  Url url;
  url.text_ = get_part(handle.get(), CURLUPART_URL);
  url.scheme_ = get_part(handle.get(), CURLUPART_SCHEME);
  url.host_ = get_part(handle.get(), CURLUPART_HOST);
  url.path_ = get_part(handle.get(), CURLUPART_PATH);
  url.query_ = get_part(handle.get(), CURLUPART_QUERY);
  if (const std::string port = get_part(handle.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
      !port.empty()) {
    url.port_ = static_cast<std::uint16_t>(std::stoul(port));
  }
  return url;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

}  // namespace zarvo::config
