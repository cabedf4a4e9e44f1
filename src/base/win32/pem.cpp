/*
 * Extracts the certificates of a PEM text as DER strings, in their order in the text. Each block
 * is decoded and then parsed once, and a single bad block makes the whole result nullopt.
 */
#include "base/win32/pem.h"

#include <windows.h>

#include <wincrypt.h>

namespace zarvo::base::win32 {
namespace {

constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";

std::optional<std::string> der_of(std::string_view block) {
  DWORD size = 0;
  // With no output buffer the call only reports the size needed; the second call fills the buffer.
  if (!::CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
    return std::nullopt;
  }
  std::string der(size, '\0');
  if (!::CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &size,
                              nullptr, nullptr)) {
    return std::nullopt;
  }
  der.resize(size);
  // The context serves only to prove that the bytes parse as an X.509 certificate; it is freed at
  // once and the DER bytes are returned.
  PCCERT_CONTEXT cert = ::CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size);
  if (cert == nullptr) {
    return std::nullopt;
  }
  ::CertFreeCertificateContext(cert);
  return der;
}

}  // namespace

std::optional<std::vector<std::string>> pem_certificates(std::string_view pem) {
  std::vector<std::string> out;
  std::size_t at = 0;
  // Text outside the markers is skipped, so input without a begin marker gives an empty vector,
  // not nullopt.
  while ((at = pem.find(kBegin, at)) != std::string_view::npos) {
    const std::size_t end = pem.find(kEnd, at);
    if (end == std::string_view::npos) {
      return std::nullopt;
    }
    // The block includes both marker lines, which CRYPT_STRING_BASE64HEADER expects.
    auto der = der_of(pem.substr(at, end + kEnd.size() - at));
    if (!der) {
      return std::nullopt;
    }
    out.push_back(*std::move(der));
    at = end + kEnd.size();
  }
  return out;
}

}  // namespace zarvo::base::win32
