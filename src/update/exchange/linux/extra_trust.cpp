// libcurl on Linux is built on OpenSSL: the extra certificates join the store that libcurl filled
// from the system's bundle, connection by connection.
#include "update/exchange/extra_trust.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <vector>

namespace zarvo::update {
namespace {

struct X509Deleter {
  void operator()(X509* c) const { X509_free(c); }
};
struct BioDeleter {
  void operator()(BIO* b) const { BIO_free(b); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

CURLcode add_extra_certs(CURL*, void* ssl_ctx, void* user) {
  const auto* certs = static_cast<const std::vector<X509Ptr>*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  for (const auto& cert : *certs) {
    X509_STORE_add_cert(store, cert.get());  // a certificate already present is fine
  }
  ERR_clear_error();
  return CURLE_OK;
}

}  // namespace

struct ExtraTrust::State {
  std::vector<X509Ptr> certs;
};

std::optional<ExtraTrust> ExtraTrust::from_pem(const std::string& pem) {
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) {
    return std::nullopt;
  }
  auto state = std::make_shared<State>();
  while (X509* raw = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    state->certs.emplace_back(raw);
  }
  const unsigned long err = ERR_peek_last_error();
  ERR_clear_error();
  // Running out of PEM blocks is the normal end; anything else is a damaged text.
  if (state->certs.empty() || (err != 0 && !(ERR_GET_LIB(err) == ERR_LIB_PEM &&
                                             ERR_GET_REASON(err) == PEM_R_NO_START_LINE))) {
    return std::nullopt;
  }
  return ExtraTrust(std::move(state));
}

bool ExtraTrust::apply_to(CURL* easy) const {
  // The store is changed per connection, so it must not come from a shared cache.
  return curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &add_extra_certs) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &state_->certs) == CURLE_OK;
}

}  // namespace zarvo::update
