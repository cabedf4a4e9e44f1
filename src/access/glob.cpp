#include "access/glob.h"

#include <cstddef>

namespace zarvo::access {
namespace {

struct Element {
  std::size_t length;  // characters of the pattern the element takes
  bool matches;
};

// The class starting at pattern[start] == '['; none when it has no closing ']'.
Element match_class(std::string_view pattern, std::size_t start, unsigned char c) {
  std::size_t i = start + 1;
  bool negated = false;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    negated = true;
    ++i;
  }
  bool found = false;
  bool first = true;
  while (i < pattern.size() && (pattern[i] != ']' || first)) {
    first = false;
    const auto read = [&](std::size_t& at) {
      if (pattern[at] == '\\' && at + 1 < pattern.size()) {
        ++at;
      }
      return static_cast<unsigned char>(pattern[at]);
    };
    const unsigned char lo = read(i);
    unsigned char hi = lo;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      i += 2;
      hi = read(i);
    }
    ++i;
    if (lo <= c && c <= hi) {
      found = true;
    }
  }
  if (i >= pattern.size()) {
    return {1, c == '['};
  }
  return {i - start + 1, found != negated};
}

Element match_one(std::string_view pattern, std::size_t at, char c) {
  switch (pattern[at]) {
    case '?':
      return {1, true};
    case '[':
      return match_class(pattern, at, static_cast<unsigned char>(c));
    case '\\':
      if (at + 1 < pattern.size()) {
        return {2, pattern[at + 1] == c};
      }
      return {1, c == '\\'};
    default:
      return {1, pattern[at] == c};
  }
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t p = 0;
  std::size_t t = 0;
  // Where to resume after the last "*": the pattern just past it, and the text it has eaten.
  std::size_t star_p = kNone;
  std::size_t star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_p = ++p;
      star_t = t;
      continue;
    }
    if (p < pattern.size()) {
      const Element e = match_one(pattern, p, text[t]);
      if (e.matches) {
        p += e.length;
        ++t;
        continue;
      }
    }
    if (star_p == kNone) {
      return false;
    }
    p = star_p;
    t = ++star_t;
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

}  // namespace zarvo::access
