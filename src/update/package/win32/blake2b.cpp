// The Windows build carries no other BLAKE2b: its libcurl is built on Schannel, and the system's
// cryptography offers none. libsodium picks its fastest compression function for the processor
// when it is initialised.
#include "update/package/blake2b.h"

#include "base/fatal.h"
#include "update/package/sodium_blake2b.h"

namespace zarvo::update {

struct Blake2b512::State {
  SodiumBlake2b sodium;
  bool finished = false;
};

Blake2b512::Blake2b512() : state_(std::make_unique<State>()) {}

Blake2b512::~Blake2b512() = default;

void Blake2b512::update(std::span<const std::byte> piece) {
  if (state_->finished) {
    base::fatal("a finished BLAKE2b-512 digest takes no more bytes");
  }
  state_->sodium.update(piece);
}

std::array<unsigned char, Blake2b512::kSize> Blake2b512::finish() {
  if (state_->finished) {
    base::fatal("a BLAKE2b-512 digest is finished once");
  }
  state_->finished = true;
  return state_->sodium.finish();
}

}  // namespace zarvo::update
