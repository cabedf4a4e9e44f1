#include "update/package/minisign.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/fatal.h"
#include "base/try.h"
#include "base/utf8.h"
#include "update/exchange/shown_text.h"
#include "update/package/base64.h"
#include "update/package/package_digest.h"
#include "update/update_error.h"

namespace zarvo::update {
namespace {

constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";

// The byte layouts behind the base64 lines of the two files: the key line of the public key file
// and the signature line of the signature file, field by field as they lie on the wire. Arrays of
// bytes need no padding, so a blob's size is its exact decoded length.
struct KeyBlob {
  std::array<unsigned char, 2> algorithm;
  std::array<unsigned char, 8> key_id;
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key;
};
struct SignatureBlob {
  std::array<unsigned char, 2> algorithm;
  std::array<unsigned char, 8> key_id;
  std::array<unsigned char, crypto_sign_BYTES> signature;
};
// The last line of the signature file: the global signature over the signature and the trusted
// comment.
using GlobalSignature = std::array<unsigned char, crypto_sign_BYTES>;

static_assert(sizeof(KeyBlob) == 42 && sizeof(SignatureBlob) == 74 &&
              sizeof(GlobalSignature) == 64);
static_assert(PackageDigest::kSize == crypto_generichash_BYTES_MAX);

enum class Algorithm { kLegacy, kPrehashed };

// The signature file, read: its blob, the form the blob's tag names, and the two lines after it.
struct SignatureFile {
  SignatureBlob blob;
  Algorithm algorithm = Algorithm::kLegacy;
  std::string trusted_comment;
  GlobalSignature global_signature{};
};

// The base64 layer around a minisign text, then the text itself. The quoted text is what the
// configuration or the manifest carried.
std::expected<std::string, UpdateError> decode_text(std::string_view base64_text,
                                                    std::string_view expected_content) {
  const auto bytes = ZARVO_TRY(base64_decode(base64_text));
  std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!base::is_utf8(text)) {
    return std::unexpected(
        UpdateError(UpdateError::Kind::kSignatureText,
                    "The base64 text `" + shown_text(base64_text) +
                        "` does not decode to UTF-8 text: the value must be the content of " +
                        std::string(expected_content) + ", as a string"));
  }
  return text;
}

// The first `count` lines; a line ends with a line feed, and a carriage return before it is
// dropped. A last line without its line feed still counts. Missing lines are absent.
std::vector<std::string_view> first_lines(std::string_view text, std::size_t count) {
  std::vector<std::string_view> lines;
  while (lines.size() < count && !text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return lines;
}

// A base64 line of a minisign text, decoded into its blob; none unless it decodes to exactly the
// blob's size.
template <typename Blob>
std::optional<Blob> decode_blob(std::string_view line) {
  static_assert(std::is_trivially_copyable_v<Blob>);
  const auto bytes = base64_decode(line);
  if (!bytes || bytes->size() != sizeof(Blob)) {
    return std::nullopt;
  }
  Blob blob{};
  std::memcpy(&blob, bytes->data(), sizeof blob);
  return blob;
}

std::optional<Algorithm> algorithm_of(const std::array<unsigned char, 2>& tag) {
  if (tag[0] == 'E' && tag[1] == 'd') {
    return Algorithm::kLegacy;
  }
  if (tag[0] == 'E' && tag[1] == 'D') {
    return Algorithm::kPrehashed;
  }
  return std::nullopt;
}

// A comment line, then the key line.
std::expected<KeyBlob, UpdateError> read_public_key(std::string_view base64_text) {
  const std::string text = ZARVO_TRY(decode_text(base64_text, "the minisign public key file"));
  const auto lines = first_lines(text, 2);
  const auto key = lines.size() == 2 ? decode_blob<KeyBlob>(lines[1]) : std::nullopt;
  if (!key) {
    return std::unexpected(invalid_minisign_encoding());
  }
  if (!algorithm_of(key->algorithm)) {
    return std::unexpected(unsupported_signature_algorithm());
  }
  return *key;
}

// An untrusted comment line, the signature line, the trusted comment and the global signature.
std::expected<SignatureFile, UpdateError> read_signature(std::string_view base64_text) {
  const std::string text =
      ZARVO_TRY(decode_text(base64_text, "the package's signature (.sig) file"));
  const auto lines = first_lines(text, 4);
  const auto blob = lines.size() == 4 ? decode_blob<SignatureBlob>(lines[1]) : std::nullopt;
  if (!blob) {
    return std::unexpected(invalid_minisign_encoding());
  }
  const auto algorithm = algorithm_of(blob->algorithm);
  if (!algorithm) {
    return std::unexpected(unsupported_signature_algorithm());
  }
  if (!lines[2].starts_with(kTrustedCommentPrefix)) {
    return std::unexpected(invalid_minisign_encoding());
  }
  const auto global = decode_blob<GlobalSignature>(lines[3]);
  if (!global) {
    return std::unexpected(invalid_minisign_encoding());
  }
  return SignatureFile{
      .blob = *blob,
      .algorithm = *algorithm,
      .trusted_comment = std::string(lines[2].substr(kTrustedCommentPrefix.size())),
      .global_signature = *global,
  };
}

// The key and the signature file, read and matched: everything the proof needs except the
// package.
struct Prepared {
  KeyBlob key;
  SignatureFile signature;
};

std::expected<Prepared, UpdateError> prepare(std::string_view signature,
                                             std::string_view public_key) {
  ensure_sodium();
  const KeyBlob key = ZARVO_TRY(read_public_key(public_key));
  SignatureFile sig = ZARVO_TRY(read_signature(signature));
  if (sig.blob.key_id != key.key_id) {
    return std::unexpected(different_signing_key());
  }
  return Prepared{key, std::move(sig)};
}

// The two Ed25519 proofs: the signature over the message (the package, or its digest in the
// prehashed form), then the global signature over that signature and the trusted comment.
std::expected<std::string, UpdateError> prove(Prepared& prepared,
                                              std::span<const unsigned char> message) {
  const auto& key = prepared.key.public_key;
  SignatureFile& sig = prepared.signature;
  if (crypto_sign_verify_detached(sig.blob.signature.data(), message.data(), message.size(),
                                  key.data()) != 0) {
    return std::unexpected(signature_mismatch());
  }
  std::vector<unsigned char> global_message(sig.blob.signature.begin(), sig.blob.signature.end());
  global_message.insert(global_message.end(), sig.trusted_comment.begin(),
                        sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), global_message.data(),
                                  global_message.size(), key.data()) != 0) {
    return std::unexpected(signature_mismatch());
  }
  return std::move(sig.trusted_comment);
}

std::span<const unsigned char> unsigned_bytes(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::expected<void, UpdateError> verify_package(std::span<const std::byte> package,
                                                std::string_view signature,
                                                std::string_view public_key) {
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
  std::array<unsigned char, PackageDigest::kSize> digest{};
  crypto_generichash(digest.data(), digest.size(), unsigned_bytes(package).data(), package.size(),
                     nullptr, 0);
  return prove(prepared, digest);
}

struct PackageVerifier::State {
  std::expected<Prepared, UpdateError> prepared;
  // Only for the prehashed form: the legacy form signs the bytes themselves.
  std::optional<PackageDigest> digest;
  std::uint64_t added = 0;
  bool finished = false;
};

PackageVerifier::PackageVerifier(std::string_view signature, std::string_view public_key)
    : state_(std::make_unique<State>(prepare(signature, public_key))) {
  if (state_->prepared && state_->prepared->signature.algorithm == Algorithm::kPrehashed) {
    state_->digest.emplace();
  }
}

PackageVerifier::~PackageVerifier() = default;

void PackageVerifier::add(std::span<const std::byte> piece) {
  state_->added += piece.size();
  if (state_->digest) {
    state_->digest->add(piece);
  }
}

std::expected<std::string, UpdateError> PackageVerifier::finish(
    std::span<const std::byte> package) {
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
  return prove(*state_->prepared, state_->digest->finish());
}

}  // namespace zarvo::update
