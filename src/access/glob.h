#pragma once

// The glob patterns of the grant table, over window and web view labels and page URLs.

#include <string_view>

namespace zarvo::access {

// Matches text against a glob pattern: "*" any run of characters other than "/" (also none),
// "**" any run of characters, "?" one character, "[...]" one character of a class ("[a-z0-9_]",
// negated with "!" or "^"), "\" makes the next character literal. An unterminated "[" stands for
// itself. So "https://*.example.com/**" admits every page of the subdomains of example.com and
// nothing on other hosts. Bytewise, in time linear in the text, without recursion.
[[nodiscard]] bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace zarvo::access
