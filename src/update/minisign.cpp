/*
 * Checks minisign signatures with libsodium, for a package held whole or arriving in pieces. Both
 * routes first decode and match the key and the signature file, then let the signature's algorithm
 * decide whether the signed message is the package itself or its 64-byte digest, and end in the
 * same pair of Ed25519 checks. The piecewise route keeps an early failure in its state until the
 * end, so both routes report the same errors. The trusted comment is handed out only after both
 * checks pass.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "base/try.h"
#include "base/utf8.h"
#include "update/base64.h"
#include "update/package_digest.h"
#include "update/shown_text.h"
#include "update/update_error.h"

namespace zarvo::update {
namespace {

constexpr std::size_t kAlgorithmSize = 2;
constexpr std::size_t kKeyIdSize = 8;
constexpr std::size_t kPublicKeySize = crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t kSignatureSize = crypto_sign_BYTES;
constexpr std::size_t kDigestSize = crypto_generichash_BYTES_MAX;
constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";

// These sizes fix the layout of the decoded lines: 2 + 8 + 32 = 42 bytes for a key and 2 + 8 + 64
// = 74 for a signature. The build stops if the library's sizes differ.
static_assert(kPublicKeySize == 32 && kSignatureSize == 64 && kDigestSize == 64);
static_assert(PackageDigest::kSize == kDigestSize);

enum class Algorithm { kLegacy, kPrehashed };

struct PublicKey {
  std::array<unsigned char, kKeyIdSize> key_id{};
  std::array<unsigned char, kPublicKeySize> key{};
};

struct Signature {
  Algorithm algorithm = Algorithm::kLegacy;
  std::array<unsigned char, kKeyIdSize> key_id{};
  std::array<unsigned char, kSignatureSize> signature{};
  std::string trusted_comment;
  std::array<unsigned char, kSignatureSize> global_signature{};
};

// The quoted text is what the configuration or the manifest carried.
UpdateError not_utf8(std::string_view base64_text, std::string_view expected_content) {
  return {UpdateError::Kind::kSignatureText,
          "The base64 text `" + shown_text(base64_text) +
              "` does not decode to UTF-8 text: the value must be the content of " +
              std::string(expected_content) + ", as a string"};
}

// The base64 layer around a minisign text, then the text itself.
std::expected<std::string, UpdateError> decode_text(std::string_view base64_text,
                                                    std::string_view expected_content) {
  const auto bytes = ZARVO_TRY(base64_decode(base64_text));
  const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!base::is_utf8(text)) {
    return std::unexpected(not_utf8(base64_text, expected_content));
  }
  return text;
}

// The first `count` lines; a line ends with a line feed, and a carriage return before it is
// dropped. A last line without its line feed still counts. Missing lines are absent.
std::vector<std::string_view> first_lines(std::string_view text, std::size_t count) {
  // The views point into the caller's text, which must outlive them.
  std::vector<std::string_view> lines;
  while (lines.size() < count && !text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A carriage return is dropped only before a line feed: "a\r\nb\r" gives "a" and "b\r".
    if (end != std::string_view::npos && line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return lines;
}

// Base64 inside a minisign text must decode to exactly `size` bytes.
template <std::size_t size>
std::optional<std::array<unsigned char, size>> decode_exact(std::string_view line) {
  // A base64 error and a wrong length both become an empty result, which the callers report as the
  // same encoding error.
  auto bytes = base64_decode(line);
  if (!bytes || bytes->size() != size) {
    return std::nullopt;
  }
  std::array<unsigned char, size> out{};
  for (std::size_t i = 0; i < size; ++i) {
    out[i] = static_cast<unsigned char>((*bytes)[i]);
  }
  return out;
}

std::optional<Algorithm> algorithm_of(unsigned char first, unsigned char second) {
  if (first == 'E' && second == 'd') {
    return Algorithm::kLegacy;
  }
  if (first == 'E' && second == 'D') {
    return Algorithm::kPrehashed;
  }
  return std::nullopt;
}

std::expected<PublicKey, UpdateError> read_public_key(std::string_view base64_text) {
  const std::string text = ZARVO_TRY(decode_text(base64_text, "the minisign public key file"));
  // The first line must exist but its text is not looked at, and lines past the second are
  // ignored.
  const auto lines = first_lines(text, 2);
  if (lines.size() < 2) {
    return std::unexpected(invalid_minisign_encoding());
  }
  const auto raw = decode_exact<kAlgorithmSize + kKeyIdSize + kPublicKeySize>(lines[1]);
  if (!raw) {
    return std::unexpected(invalid_minisign_encoding());
  }
  // Either tag is accepted here and then dropped: the signature's own tag picks the form that is
  // checked.
  if (!algorithm_of((*raw)[0], (*raw)[1])) {
    return std::unexpected(unsupported_signature_algorithm());
  }
  PublicKey key;
  std::copy_n(raw->begin() + kAlgorithmSize, kKeyIdSize, key.key_id.begin());
  std::copy_n(raw->begin() + kAlgorithmSize + kKeyIdSize, kPublicKeySize, key.key.begin());
  return key;
}

std::expected<Signature, UpdateError> read_signature(std::string_view base64_text) {
  const std::string text =
      ZARVO_TRY(decode_text(base64_text, "the package's signature (.sig) file"));
  // After an unexamined first line come the algorithm, key id and signature, then the trusted
  // comment, then the global signature.
  const auto lines = first_lines(text, 4);
  if (lines.size() < 4) {
    return std::unexpected(invalid_minisign_encoding());
  }
  const auto raw = decode_exact<kAlgorithmSize + kKeyIdSize + kSignatureSize>(lines[1]);
  if (!raw) {
    return std::unexpected(invalid_minisign_encoding());
  }
  const auto algorithm = algorithm_of((*raw)[0], (*raw)[1]);
  if (!algorithm) {
    return std::unexpected(unsupported_signature_algorithm());
  }
  if (!lines[2].starts_with(kTrustedCommentPrefix)) {
    return std::unexpected(invalid_minisign_encoding());
  }
  const auto global = decode_exact<kSignatureSize>(lines[3]);
  if (!global) {
    return std::unexpected(invalid_minisign_encoding());
  }
  Signature signature;
  signature.algorithm = *algorithm;
  std::copy_n(raw->begin() + kAlgorithmSize, kKeyIdSize, signature.key_id.begin());
  std::copy_n(raw->begin() + kAlgorithmSize + kKeyIdSize, kSignatureSize,
              signature.signature.begin());
  // Copied, because `text` ends with this call. The prefix is left out, since the global signature
  // covers the comment without it.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedCommentPrefix.size()));
  signature.global_signature = *global;
  return signature;
}

// The key and the signature file, read and matched: everything the proof needs except the
// package.
struct Prepared {
  PublicKey key;
  Signature signature;
};

std::expected<Prepared, UpdateError> prepare(std::string_view signature,
                                             std::string_view public_key) {
  // libsodium must be initialised before use, and both verification routes pass through here
  // before their first proof.
  ensure_sodium();
  // The key is read before the signature, so when both are unreadable the key's error is the one
  // reported.
  PublicKey key = ZARVO_TRY(read_public_key(public_key));
  Signature sig = ZARVO_TRY(read_signature(signature));
  // Matching ids prove nothing by themselves; the comparison gives a different key its own error
  // instead of a plain mismatch.
  if (sig.key_id != key.key_id) {
    return std::unexpected(different_signing_key());
  }
  return Prepared{std::move(key), std::move(sig)};
}

// The two Ed25519 proofs: the signature over the message (the package, or its digest in the
// prehashed form), then the global signature over that signature and the trusted comment.
std::expected<std::string, UpdateError> prove(Prepared& prepared,
                                              std::span<const unsigned char> message) {
  const auto& key = prepared.key.key;
  auto& sig = prepared.signature;
  if (crypto_sign_verify_detached(sig.signature.data(), message.data(), message.size(),
                                  key.data()) != 0) {
    return std::unexpected(signature_mismatch());
  }
  // Signature bytes first, then the comment, with no separator: a 20-byte comment makes an 84-byte
  // message. An altered comment fails here even though the package itself matched.
  std::vector<unsigned char> global_message(sig.signature.begin(), sig.signature.end());
  global_message.insert(global_message.end(), sig.trusted_comment.begin(),
                        sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), global_message.data(),
                                  global_message.size(), key.data()) != 0) {
    return std::unexpected(signature_mismatch());
  }
  // Moves the comment out of `prepared`, so one Prepared serves a single successful proof.
  return std::move(sig.trusted_comment);
}

std::span<const unsigned char> unsigned_bytes(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::expected<void, UpdateError> verify_package(std::span<const std::byte> package,
                                                std::string_view signature,
                                                std::string_view public_key) {
  // Runs the whole proof and drops the comment; only an error is passed on.
  ZARVO_TRY(verified_trusted_comment(package, signature, public_key));
  return {};
}

std::expected<std::string, UpdateError> verified_trusted_comment(std::span<const std::byte> package,
                                                                 std::string_view signature,
                                                                 std::string_view public_key) {
  Prepared prepared = ZARVO_TRY(prepare(signature, public_key));
  if (prepared.signature.algorithm == Algorithm::kLegacy) {
    return prove(prepared, unsigned_bytes(package));
  }
  std::array<unsigned char, kDigestSize> digest{};
  // The null key of length 0 selects the unkeyed hash, which is what the prehashed form signs.
  crypto_generichash(digest.data(), digest.size(), unsigned_bytes(package).data(), package.size(),
                     nullptr, 0);
  return prove(prepared, digest);
}

struct PackageVerifier::State {
  // Must stay the first member: the constructor gives make_unique a single value, which
  // initialises the first member and leaves the others at their defaults.
  std::expected<Prepared, UpdateError> prepared;
  // Only for the prehashed form: the legacy form signs the bytes themselves.
  std::optional<PackageDigest> digest;
  std::uint64_t added = 0;
  bool finished = false;
};

PackageVerifier::PackageVerifier(std::string_view signature, std::string_view public_key)
    : state_(std::make_unique<State>(prepare(signature, public_key))) {
  // When the key or signature file could not be read no digest is made, and add() then only counts
  // bytes.
  if (state_->prepared && state_->prepared->signature.algorithm == Algorithm::kPrehashed) {
    state_->digest.emplace();
  }
}

// Defined here because State is incomplete in the header and unique_ptr needs the full type to
// delete it.
PackageVerifier::~PackageVerifier() = default;

void PackageVerifier::add(std::span<const std::byte> piece) {
  // Counted even after a failed preparation, since finish() compares the total before it looks at
  // that error.
  state_->added += piece.size();
  if (state_->digest) {
    state_->digest->add(piece);
  }
}

std::expected<std::string, UpdateError> PackageVerifier::finish(
    std::span<const std::byte> package) {
  // Misuse goes to base::fatal instead of becoming an update error. After pieces of 10 and 5
  // bytes, `package` must hold 15.
  if (state_->finished || state_->added != package.size()) {
    base::fatal("a package verifier is finished once, over the bytes it was given");
  }
  state_->finished = true;
  if (!state_->prepared) {
    return std::unexpected(state_->prepared.error());
  }
  if (!state_->digest) {
    return prove(*state_->prepared, unsigned_bytes(package));
  }
  // The proof runs over the digest of the added pieces, so `package` must hold those same bytes in
  // the same order.
  return prove(*state_->prepared, state_->digest->finish());
}

}  // namespace zarvo::update
