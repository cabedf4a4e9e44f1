// libcurl on Linux is built on OpenSSL, so its libcrypto is in the process anyway, and its
// BLAKE2b-512 hashes about twice as fast as libsodium's. An OpenSSL that offers none (a
// configuration that loads only the FIPS provider, which has no BLAKE2) leaves the digest to
// libsodium: slower, the same bytes.
#include "update/package/blake2b.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>
#include <optional>

#include "base/fatal.h"
#include "update/package/sodium_blake2b.h"

namespace zarvo::update {
namespace {

struct MdContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Fetched once: a digest named at each start is looked up in the provider tables every time.
const EVP_MD* openssl_blake2b512() {
  static EVP_MD* const md = [] {
    EVP_MD* fetched = EVP_MD_fetch(nullptr, "BLAKE2B-512", nullptr);
    if (fetched == nullptr) {
      // The download's TLS runs on this thread next; libcurl would take a stale error left on
      // its queue for its own.
      ERR_clear_error();
    }
    return fetched;
  }();
  return md;
}

}  // namespace

struct Blake2b512::State {
  std::unique_ptr<EVP_MD_CTX, MdContextDeleter> openssl;
  std::optional<SodiumBlake2b> sodium;  // where OpenSSL offers none
  bool finished = false;
};

Blake2b512::Blake2b512() : state_(std::make_unique<State>()) {
  if (const EVP_MD* md = openssl_blake2b512()) {
    state_->openssl.reset(EVP_MD_CTX_new());
    if (state_->openssl && EVP_DigestInit_ex2(state_->openssl.get(), md, nullptr) == 1) {
      return;
    }
    state_->openssl.reset();
    ERR_clear_error();
  }
  state_->sodium.emplace();
}

Blake2b512::~Blake2b512() = default;

void Blake2b512::update(std::span<const std::byte> piece) {
  if (state_->finished) {
    base::fatal("a finished BLAKE2b-512 digest takes no more bytes");
  }
  if (state_->sodium) {
    state_->sodium->update(piece);
  } else if (EVP_DigestUpdate(state_->openssl.get(), piece.data(), piece.size()) != 1) {
    base::fatal("OpenSSL's BLAKE2b-512 refused a piece");
  }
}

std::array<unsigned char, Blake2b512::kSize> Blake2b512::finish() {
  if (state_->finished) {
    base::fatal("a BLAKE2b-512 digest is finished once");
  }
  state_->finished = true;
  if (state_->sodium) {
    return state_->sodium->finish();
  }
  std::array<unsigned char, kSize> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->openssl.get(), digest.data(), &length) != 1 ||
      length != digest.size()) {
    base::fatal("OpenSSL's BLAKE2b-512 gave no 64-byte digest");
  }
  return digest;
}

}  // namespace zarvo::update
