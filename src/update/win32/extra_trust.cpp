// libcurl on Windows is built on Schannel, which takes no extra authority beside the system's: a
// transfer either trusts the system's store or, given a bundle, that bundle alone. So the bundle
// holds both, the system's root certificates and the extra ones.
#include "update/extra_trust.h"

#include <windows.h>

#include <wincrypt.h>

#include <string_view>

namespace zarvo::update {
namespace {

constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";

// Whether one PEM block decodes to a certificate the system can read.
bool is_certificate(std::string_view block) {
  DWORD size = 0;
  if (!::CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
    return false;
  }
  std::string der(size, '\0');
  if (!::CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &size,
                              nullptr, nullptr)) {
    return false;
  }
  PCCERT_CONTEXT cert = ::CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size);
  if (cert == nullptr) {
    return false;
  }
  ::CertFreeCertificateContext(cert);
  return true;
}

// The certificates of the PEM text, each block as it stands; empty when one is damaged.
std::string certificate_blocks(std::string_view pem) {
  std::string out;
  std::size_t at = 0;
  while ((at = pem.find(kBegin, at)) != std::string_view::npos) {
    const std::size_t end = pem.find(kEnd, at);
    if (end == std::string_view::npos) {
      return {};
    }
    const std::string_view block = pem.substr(at, end + kEnd.size() - at);
    if (!is_certificate(block)) {
      return {};
    }
    out.append(block).append("\n");
    at = end + kEnd.size();
  }
  return out;
}

// The root certificates the system trusts, as PEM.
std::string system_roots() {
  std::string out;
  HCERTSTORE store = ::CertOpenSystemStoreW(0, L"ROOT");
  if (store == nullptr) {
    return out;
  }
  PCCERT_CONTEXT cert = nullptr;
  while ((cert = ::CertEnumCertificatesInStore(store, cert)) != nullptr) {
    DWORD size = 0;
    if (!::CryptBinaryToStringA(cert->pbCertEncoded, cert->cbCertEncoded, CRYPT_STRING_BASE64HEADER,
                                nullptr, &size)) {
      continue;
    }
    std::string text(size, '\0');
    if (::CryptBinaryToStringA(cert->pbCertEncoded, cert->cbCertEncoded, CRYPT_STRING_BASE64HEADER,
                               text.data(), &size)) {
      text.resize(size);
      out += text;
    }
  }
  ::CertCloseStore(store, 0);
  return out;
}

}  // namespace

struct ExtraTrust::State {
  std::string bundle;
};

std::optional<ExtraTrust> ExtraTrust::from_pem(const std::string& pem) {
  std::string extra = certificate_blocks(pem);
  if (extra.empty()) {
    return std::nullopt;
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
