#pragma once

// Owners of the Windows certificate handles (a store, a certificate and a chain, each freed by the
// call that frees it), the filling of a store of the program's own, and the policy for TLS
// servers.

#include <windows.h>

#include <wincrypt.h>

#include <memory>
#include <string>
#include <vector>

namespace zarvo::base::win32 {

struct StoreCloser {
  void operator()(HCERTSTORE store) const { ::CertCloseStore(store, 0); }
};
using Store = std::unique_ptr<void, StoreCloser>;

struct CertificateFreer {
  void operator()(PCCERT_CONTEXT cert) const { ::CertFreeCertificateContext(cert); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFreer>;

struct ChainFreer {
  void operator()(PCCERT_CHAIN_CONTEXT chain) const { ::CertFreeCertificateChain(chain); }
};
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFreer>;

// The errors the SSL policy may be told to pass over, as its reference documents them (the crypt
// headers do not carry them).
inline constexpr DWORD kIgnoreRevocation = 0x00000080;
inline constexpr DWORD kIgnoreUnknownAuthority = 0x00000100;
inline constexpr DWORD kIgnoreWrongUsage = 0x00000200;
inline constexpr DWORD kIgnoreNameMismatch = 0x00001000;
inline constexpr DWORD kIgnoreDates = 0x00002000;

// Whether the chain passes the policy for TLS servers, its fit for server use and the host name
// included, with the faults in `ignored` passed over and the chain policy's `policy_flags`.
inline bool passes_server_policy(PCCERT_CHAIN_CONTEXT chain, std::wstring host, DWORD ignored,
                                 DWORD policy_flags = 0) {
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.fdwChecks = ignored;
  ssl.pwszServerName = host.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.dwFlags = policy_flags;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  return ::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) &&
         status.dwError == 0;
}

// An empty store in memory; none when the system cannot make one.
inline Store memory_store() {
  return Store(::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
}

// Adds each certificate, as its DER bytes, to the store; false when one cannot be added.
inline bool add_certificates(HCERTSTORE store, const std::vector<std::string>& ders) {
  for (const std::string& der : ders) {
    if (!::CertAddEncodedCertificateToStore(
            store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
            static_cast<DWORD>(der.size()), CERT_STORE_ADD_ALWAYS, nullptr)) {
      return false;
    }
  }
  return true;
}

}  // namespace zarvo::base::win32
