// The Windows build carries no other BLAKE2b: its libcurl is built on Schannel, and the system's
// cryptography offers none. libsodium picks its fastest compression function for the processor
// when it is initialised.
#include "update/package/blake2b.h"

#include <sodium.h>

#include "base/fatal.h"
#include "update/package/package_digest.h"

namespace zarvo::update {

struct Blake2b512::State {
  crypto_generichash_state sodium{};
  bool finished = false;
};

Blake2b512::Blake2b512() : state_(std::make_unique<State>()) {
  ensure_sodium();
  crypto_generichash_init(&state_->sodium, nullptr, 0, kSize);
}

Blake2b512::~Blake2b512() = default;

void Blake2b512::update(std::span<const std::byte> piece) {
  if (state_->finished) {
    base::fatal("a finished BLAKE2b-512 digest takes no more bytes");
  }
  crypto_generichash_update(&state_->sodium, reinterpret_cast<const unsigned char*>(piece.data()),
                            piece.size());
}

std::array<unsigned char, Blake2b512::kSize> Blake2b512::finish() {
  if (state_->finished) {
    base::fatal("a BLAKE2b-512 digest is finished once");
  }
  state_->finished = true;
  std::array<unsigned char, kSize> digest{};
  crypto_generichash_final(&state_->sodium, digest.data(), digest.size());
  return digest;
}

}  // namespace zarvo::update
