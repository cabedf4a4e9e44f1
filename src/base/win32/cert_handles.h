#pragma once

// Owners of the Windows certificate handles (a store, a certificate and a chain, each freed by the
// call that frees it), and the filling of a store of the program's own.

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
