#pragma once

// Absolute URLs, parsed once and kept normalized.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_error.h"

namespace zarvo::config {

// An absolute URL, parsed and normalized by libcurl's URL parser.
class Url {
 public:
  [[nodiscard]] static std::expected<Url, ConfigError> parse(std::string_view text);

  const std::string& str() const { return text_; }
  const std::string& scheme() const { return scheme_; }
  const std::string& host() const { return host_; }
  // The port written in the URL; none when absent or equal to the scheme's default.
  std::optional<std::uint16_t> port() const { return port_; }
  const std::string& path() const { return path_; }
  const std::string& query() const { return query_; }

  friend bool operator==(const Url&, const Url&) = default;

 private:
  std::string text_;
  std::string scheme_;
  std::string host_;
  std::optional<std::uint16_t> port_;
  std::string path_;
  std::string query_;
};

// Schemes and host names compare without regard to case: the text with A-Z made a-z.
std::string ascii_lower(std::string_view text);

}  // namespace zarvo::config
