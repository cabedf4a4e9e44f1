#pragma once

// The base64 of keys and signatures, decoded strictly.

#include <cstddef>
#include <expected>
#include <string_view>
#include <vector>

#include "update/update_error.h"

namespace zarvo::update {

// Decodes standard base64: the alphabet A-Z, a-z, 0-9, "+", "/", padded with "=" to a multiple of
// four characters, without line breaks or spaces, and without stray bits in the last symbol.
// Offsets in the error texts count from 0.
[[nodiscard]] std::expected<std::vector<std::byte>, UpdateError> base64_decode(
    std::string_view text);

}  // namespace zarvo::update
