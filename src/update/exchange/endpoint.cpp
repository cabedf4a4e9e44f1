#include "update/exchange/endpoint.h"

#include <utility>

namespace zarvo::update {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void append_escaped(std::string& out, unsigned char byte) {
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0xf];
}

bool is_control_or_non_ascii(unsigned char b) {
  return b < 0x20 || b >= 0x7f;
}

// Percent-encodes the bytes of `part` that `must_escape` names.
template <typename Pred>
std::string escape(std::string_view part, Pred must_escape) {
  std::string out;
  out.reserve(part.size());
  for (const char c : part) {
    const auto b = static_cast<unsigned char>(c);
    if (is_control_or_non_ascii(b) || must_escape(c)) {
      append_escaped(out, b);
    } else {
      out += c;
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

}  // namespace

std::string normalized_text(const config::Url& endpoint) {
  const std::string& text = endpoint.str();
  const std::size_t authority = text.find("://");
  const std::size_t path_start =
      authority == std::string::npos ? std::string::npos : text.find('/', authority + 3);
  if (path_start == std::string::npos) {
    return text;
  }
  const std::size_t fragment_start = text.find('#', path_start);
  const std::size_t query_start = text.substr(0, fragment_start).find('?', path_start);
  const std::size_t path_end = std::min(query_start, fragment_start);

  std::string out = text.substr(0, path_start);
  out += escape(text.substr(path_start, path_end - path_start), [](char c) {
    return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' || c == '}';
  });
  if (query_start != std::string::npos) {
    out += escape(text.substr(query_start, fragment_start - query_start),
                  [](char c) { return c == ' ' || c == '"' || c == '<' || c == '>' || c == '\''; });
  }
  if (fragment_start != std::string::npos) {
    out += escape(text.substr(fragment_start),
                  [](char c) { return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`'; });
  }
  return out;
}

std::string encode_version(std::string_view version) {
  return escape(version, [](char c) { return c == '+'; });
}

std::expected<config::Url, UpdateError> fill_endpoint(const config::Url& endpoint,
                                                      std::string_view current_version,
                                                      const BuildConstants& build) {
  const std::string version = encode_version(current_version);
  const std::pair<std::string_view, std::string_view> values[] = {
      {"current_version", version},
      {"target", build.target},
      {"arch", build.arch},
      {"bundle_type", build.bundle_type()},
  };
  std::string text = normalized_text(endpoint);
  for (const auto& [name, value] : values) {
    replace_all(text, "%7B%7B" + std::string(name) + "%7D%7D", value);
  }
  for (const auto& [name, value] : values) {
    replace_all(text, "{{" + std::string(name) + "}}", value);
  }
  auto url = config::Url::parse(text);
  if (!url) {
    return std::unexpected(UpdateError(UpdateError::Kind::kUrl, url.error().message()));
  }
  return *std::move(url);
}

}  // namespace zarvo::update
