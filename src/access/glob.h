#pragma once

#include <string_view>

namespace zarvo::access {

// Matches text against a glob pattern: "*" any run of characters (also none), "?" one
// character, "[...]" one character of a class ("[a-z0-9_]", negated with "!" or "^"), "\" makes
// the next character literal. An unterminated "[" stands for itself. Bytewise, in linear space,
// without recursion, so hostile patterns or texts cannot exhaust the stack.
[[nodiscard]] bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace zarvo::access
