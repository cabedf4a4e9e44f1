// libcurl on Windows is built on Schannel, which takes no extra authority beside the system's: a
// transfer either trusts the system's store or, given a bundle, that bundle alone. So the bundle
// holds both, the system's root certificates and the extra ones.
#include "update/exchange/extra_trust.h"

#include <windows.h>

#include <wincrypt.h>

#include <string_view>

#include "base/win32/cert_handles.h"
#include "base/win32/pem.h"

namespace zarvo::update {
namespace {

// One certificate as a PEM block.
std::string pem_of(const BYTE* der, DWORD der_size) {
  DWORD size = 0;
  if (!::CryptBinaryToStringA(der, der_size, CRYPT_STRING_BASE64HEADER, nullptr, &size)) {
    return {};
  }
  std::string text(size, '\0');
  if (!::CryptBinaryToStringA(der, der_size, CRYPT_STRING_BASE64HEADER, text.data(), &size)) {
    return {};
  }
  text.resize(size);
  return text;
}

// The root certificates the system trusts, as PEM.
std::string system_roots() {
  std::string out;
  const base::win32::Store store(::CertOpenSystemStoreW(0, L"ROOT"));
  if (!store) {
    return out;
  }
  PCCERT_CONTEXT cert = nullptr;
  while ((cert = ::CertEnumCertificatesInStore(store.get(), cert)) != nullptr) {
    out += pem_of(cert->pbCertEncoded, cert->cbCertEncoded);
  }
  return out;
}

}  // namespace

struct ExtraTrust::State {
  std::string bundle;
};

std::optional<ExtraTrust> ExtraTrust::from_pem(const std::string& pem) {
  const auto certificates = base::win32::pem_certificates(pem);
  if (!certificates || certificates->empty()) {
    return std::nullopt;
  }
  std::string extra;
  for (const std::string& der : *certificates) {
    extra += pem_of(reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()));
  }
  auto state = std::make_shared<State>();
  state->bundle = system_roots() + extra;
  return ExtraTrust(std::move(state));
}

bool ExtraTrust::apply_to(CURL* easy) const {
  curl_blob blob{};
  blob.data = const_cast<char*>(state_->bundle.data());
  blob.len = state_->bundle.size();
  blob.flags = CURL_BLOB_NOCOPY;
  // A test authority names no revocation service; a revoked certificate still fails.
  return curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, long{CURLSSLOPT_REVOKE_BEST_EFFORT}) ==
             CURLE_OK;
}

}  // namespace zarvo::update
