#pragma once

// UTF-8: well-formedness, lossy repair and conversion to UTF-16.

#include <cstddef>
#include <string>
#include <string_view>

// The one UTF-8 decoder: well-formed means no overlong forms, no surrogates and nothing above
// U+10FFFF, as the Unicode standard defines it.
namespace zarvo::base {

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 if there is none
// (also for empty text).
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view text);

// Whether all of `text` is well-formed UTF-8.
[[nodiscard]] bool is_utf8(std::string_view text);

// The text with each byte that does not start a well-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view text);

// UTF-8 to UTF-16; a byte that does not start a well-formed sequence becomes U+FFFD.
[[nodiscard]] std::u16string utf8_to_utf16(std::string_view text);

}  // namespace zarvo::base
