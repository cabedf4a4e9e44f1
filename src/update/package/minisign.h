#pragma once

// The package's minisign signature, proved against the compiled-in key.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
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

// The same proof for a package that arrives in pieces. The key and the signature file are read
// when the verifier is made, so that the prehashed form can hash each piece as it arrives, on a
// thread of its own beside the transfer (PackageDigest), and the check after the last byte costs
// only the two Ed25519 proofs. A verifier dropped without finish() stops that thread. What is
// reported, and in which order, is exactly what verified_trusted_comment() reports for the whole
// package: an unreadable key or signature file is kept and given by finish(), not before.
class PackageVerifier {
 public:
  PackageVerifier(std::string_view signature, std::string_view public_key);
  ~PackageVerifier();
  PackageVerifier(const PackageVerifier&) = delete;
  PackageVerifier& operator=(const PackageVerifier&) = delete;

  // The next piece of the package.
  void add(std::span<const std::byte> piece);

  // `package` is every piece given to add(), in order, held whole: the legacy form signs the
  // bytes themselves and is checked over them here. On success, the trusted comment.
  [[nodiscard]] std::expected<std::string, UpdateError> finish(std::span<const std::byte> package);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zarvo::update
