#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "update/update_error.h"

namespace zarvo::update {

// Proves that `package` was signed with the key of `public_key`.
//
// `public_key` is base64 of a two-line minisign public-key text; `signature` is base64 of the
// package's minisign signature file. Both the legacy form ("Ed", over the bytes) and the
// prehashed form ("ED", over their BLAKE2b-512 digest) are accepted. The first rule that fails
// decides the error.
[[nodiscard]] std::expected<void, UpdateError> verify_package(std::span<const std::byte> package,
                                                              std::string_view signature,
                                                              std::string_view public_key);

// The same proof; on success, the trusted comment the global signature vouches for.
[[nodiscard]] std::expected<std::string, UpdateError> verified_trusted_comment(
    std::span<const std::byte> package, std::string_view signature, std::string_view public_key);

}  // namespace zarvo::update
