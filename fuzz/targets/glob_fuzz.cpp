// The glob matcher of grant patterns: the first line is the pattern, the rest the text.
#include <string>

#include "access/glob.h"
#include "support.h"

using namespace zarvo::access;
using namespace zarvo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [pattern, text] = split_line(text_of(data, size));
  const bool matched = glob_match(pattern, text);
  require(matched == glob_match(pattern, text), "matching is deterministic");
  require(glob_match("**", text), "** matches every text");
  // Every character escaped: the pattern stands for the text itself and nothing else.
  std::string literal;
  for (const char c : pattern) {
    literal += '\\';
    literal += c;
  }
  require(glob_match(literal, pattern), "an escaped pattern matches its own text");
  require(glob_match(literal, text) == (text == pattern), "an escaped pattern matches only it");
  if (matched && pattern.find_first_of("*?[\\") == std::string_view::npos) {
    require(text == pattern, "a pattern without special characters matches only itself");
  }
  return 0;
}
