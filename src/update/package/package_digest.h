#pragma once

// The digest of a package that arrives in pieces, taken beside the transfer.

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <thread>

namespace zarvo::update {

// Makes libsodium ready for the signature checks, and for the digest where libsodium takes it,
// once per process; a library that cannot start is a fatal report.
void ensure_sodium();

// The BLAKE2b-512 digest of a package that arrives in pieces, taken on a thread of its own.
//
// On loopback or a fast network the downloading thread is bound by the processor: hashing each
// piece there adds the whole hash to the transfer. Here the downloading thread only copies the
// piece into a small ring of slots and goes back to the network while the other thread hashes.
// The ring is fixed: when the hash falls behind, add() waits for a free slot, so the digest never
// holds more than a MiB of the package, however long the package. The pieces are hashed in the
// order they were added, by the platform's fastest BLAKE2b-512 (Blake2b512).
//
// When no thread can be started, the pieces are hashed on the calling thread, as they arrive.
class PackageDigest {
 public:
  static constexpr std::size_t kSize = 64;

  PackageDigest();
  // Without finish(), the pieces still waiting are dropped: the thread stops at the next one and
  // is joined, so nothing outlives the digest.
  ~PackageDigest();
  PackageDigest(const PackageDigest&) = delete;
  PackageDigest& operator=(const PackageDigest&) = delete;

  // The next piece. It is copied before add() returns; the caller may reuse its memory.
  void add(std::span<const std::byte> piece);

  // Waits until every piece is hashed; the digest of all of them. Called once.
  [[nodiscard]] std::array<unsigned char, kSize> finish();

 private:
  struct Ring;
  void hand_over();
  void hash_until_done();

  std::unique_ptr<Ring> ring_;
  std::thread thread_;
};

}  // namespace zarvo::update
