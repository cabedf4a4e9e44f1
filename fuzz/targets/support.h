#pragma once

// What the fuzz targets share: the input as text, properties that must hold, two-part inputs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace zarvo::fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A property that must hold for every input; its failure is a finding like a crash.
inline void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

// The input cut at the first "\n": two texts for targets that take two.
inline std::pair<std::string_view, std::string_view> split_line(std::string_view text) {
  const std::size_t nl = text.find('\n');
  if (nl == std::string_view::npos) {
    return {text, {}};
  }
  return {text.substr(0, nl), text.substr(nl + 1)};
}

}  // namespace zarvo::fuzz
