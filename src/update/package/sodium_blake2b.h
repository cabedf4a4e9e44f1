#pragma once

// libsodium's BLAKE2b-512, which both platforms' package digests are built on: Windows always,
// Linux where OpenSSL offers none.

#include <sodium.h>

#include <array>
#include <cstddef>
#include <span>

#include "update/package/blake2b.h"
#include "update/package/package_digest.h"

namespace zarvo::update {

// libsodium's BLAKE2b-512, which every build carries for the signature check.
class SodiumBlake2b {
 public:
  SodiumBlake2b() {
    ensure_sodium();
    crypto_generichash_init(&state_, nullptr, 0, Blake2b512::kSize);
  }

  void update(std::span<const std::byte> piece) {
    crypto_generichash_update(&state_, reinterpret_cast<const unsigned char*>(piece.data()),
                              piece.size());
  }

  std::array<unsigned char, Blake2b512::kSize> finish() {
    std::array<unsigned char, Blake2b512::kSize> digest{};
    crypto_generichash_final(&state_, digest.data(), digest.size());
    return digest;
  }

 private:
  crypto_generichash_state state_{};
};

}  // namespace zarvo::update
