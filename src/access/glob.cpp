/*
 * Matches by first cutting the pattern into tokens and then following all possible positions among
 * them at once while reading the text a single time. Nothing is tried and taken back, so many
 * stars cannot make the work explode. match_one serves both phases: tokenize uses the length it
 * reports, glob_match its verdict on a character.
 */
#include "access/glob.h"

#include <algorithm>
#include <cstddef>
#include <vector>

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
  // A "]" in first place, also after the negation sign, is an ordinary member: "[]a]" matches "]"
  // or "a".
  bool first = true;
  while (i < pattern.size() && (pattern[i] != ']' || first)) {
    first = false;
    // Advances the caller's index past a backslash, so it ends on the character that was read.
    const auto read = [&](std::size_t& at) {
      if (pattern[at] == '\\' && at + 1 < pattern.size()) {
        ++at;
      }
      return static_cast<unsigned char>(pattern[at]);
    };
    const unsigned char lo = read(i);
    unsigned char hi = lo;
    // A "-" right before the closing bracket is no range: "[a-]" matches "a" or "-".
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      i += 2;
      hi = read(i);
    }
    ++i;
    if (lo <= c && c <= hi) {
      found = true;
    }
  }
  // No closing bracket was found, so the "[" alone is the element and the characters after it are
  // matched as elements of their own.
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
      // An escape takes two pattern characters; a backslash at the very end stands for itself.
      if (at + 1 < pattern.size()) {
        return {2, pattern[at + 1] == c};
      }
      return {1, c == '\\'};
    default:
      return {1, pattern[at] == c};
  }
}

// One element of a compiled pattern.
struct Token {
  enum class Kind { kStar, kAnyStar, kOne };
  Kind kind;
  std::size_t at = 0;  // kOne: where the element starts in the pattern
};

std::vector<Token> tokenize(std::string_view pattern) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] == '*') {
      // A run of two or more stars becomes one token, so "***" behaves like "**".
      const bool any = i + 1 < pattern.size() && pattern[i + 1] == '*';
      std::size_t end = i;
      while (end < pattern.size() && pattern[end] == '*') {
        ++end;
      }
      tokens.push_back({any ? Token::Kind::kAnyStar : Token::Kind::kStar});
      i = end;
      continue;
    }
    tokens.push_back({Token::Kind::kOne, i});
    // Any character would do here, because an element's length depends on the pattern alone.
    i += match_one(pattern, i, '\0').length;
  }
  return tokens;
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  const std::vector<Token> tokens = tokenize(pattern);
  // Position i means that the first i tokens match the text read so far, and n means the whole
  // pattern does. For "a*" against "a/", reading "a" reaches 1 and, through the empty star, 2; "/"
  // then leaves nothing reached, so the match fails.
  const std::size_t n = tokens.size();
  // The set of pattern positions reached so far; a star may always match nothing.
  std::vector<char> reached(n + 1, 0);
  std::vector<char> next(n + 1, 0);
  const auto close_over_stars = [&](std::vector<char>& set) {
    for (std::size_t i = 0; i < n; ++i) {
      if (set[i] && tokens[i].kind != Token::Kind::kOne) {
        set[i + 1] = 1;
      }
    }
  };
  reached[0] = 1;
  close_over_stars(reached);
  for (const char c : text) {
    std::fill(next.begin(), next.end(), 0);
    for (std::size_t i = 0; i < n; ++i) {
      if (!reached[i]) {
        continue;
      }
      switch (tokens[i].kind) {
        case Token::Kind::kAnyStar:
          // A star stays at its own position to take more characters; close_over_stars then adds
          // the position behind it.
          next[i] = 1;
          break;
        case Token::Kind::kStar:
          if (c != '/') {
            next[i] = 1;
          }
          break;
        case Token::Kind::kOne:
          if (match_one(pattern, tokens[i].at, c).matches) {
            next[i + 1] = 1;
          }
          break;
      }
    }
    // Once no position survives, later text cannot revive one.
    if (std::ranges::find(next, 1) == next.end()) {
      return false;
    }
    close_over_stars(next);
    reached.swap(next);
  }
  return reached[n] != 0;
}

}  // namespace zarvo::access
