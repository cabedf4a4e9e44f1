#pragma once

// The package digest's hash, BLAKE2b-512, on each platform's fastest implementation.

#include <array>
#include <cstddef>
#include <memory>
#include <span>

namespace zarvo::update {

// Unkeyed BLAKE2b-512 over bytes that come in pieces: the hash of the prehashed signature form,
// which on a fast network costs as much as the transfer. Each platform uses the fastest correct
// implementation among the libraries the client already loads: the digest is one sequential chain,
// so only a faster implementation, not more cores, makes it cheaper.
class Blake2b512 {
 public:
  static constexpr std::size_t kSize = 64;

  Blake2b512();
  ~Blake2b512();
  Blake2b512(const Blake2b512&) = delete;
  Blake2b512& operator=(const Blake2b512&) = delete;

  void update(std::span<const std::byte> piece);

  // The digest of every piece so far, in order. Called once.
  [[nodiscard]] std::array<unsigned char, kSize> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zarvo::update
