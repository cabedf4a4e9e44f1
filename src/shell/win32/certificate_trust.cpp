#include "shell/win32/certificate_trust.h"

#include <windows.h>

#include <wincrypt.h>

#include <memory>

#include "base/win32/pem.h"
#include "base/win32/text.h"

namespace zarvo::shell::win32 {
namespace {

struct StoreCloser {
  void operator()(HCERTSTORE store) const { ::CertCloseStore(store, 0); }
};
using Store = std::unique_ptr<void, StoreCloser>;

struct CertificateFreer {
  void operator()(PCCERT_CONTEXT cert) const { ::CertFreeCertificateContext(cert); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFreer>;

struct EngineFreer {
  void operator()(HCERTCHAINENGINE engine) const { ::CertFreeCertificateChainEngine(engine); }
};
using Engine = std::unique_ptr<void, EngineFreer>;

struct ChainFreer {
  void operator()(PCCERT_CHAIN_CONTEXT chain) const { ::CertFreeCertificateChain(chain); }
};
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFreer>;

// A memory store holding the certificates of PEM text; none when the text is damaged.
Store store_of(std::string_view pem) {
  const auto certificates = base::win32::pem_certificates(pem);
  if (!certificates) {
    return nullptr;
  }
  Store store(::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  if (!store) {
    return nullptr;
  }
  for (const std::string& der : *certificates) {
    if (!::CertAddEncodedCertificateToStore(
            store.get(), X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
            static_cast<DWORD>(der.size()), CERT_STORE_ADD_ALWAYS, nullptr)) {
      return nullptr;
    }
  }
  return store;
}

}  // namespace

bool trusted_by_extra_ca(std::string_view extra_ca_pem, std::string_view leaf_pem,
                         const std::vector<std::string>& issuer_pems, std::string_view host) {
  const auto leaf_der = base::win32::pem_certificates(leaf_pem);
  if (!leaf_der || leaf_der->size() != 1) {
    return false;
  }
  Certificate leaf(::CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(leaf_der->front().data()),
      static_cast<DWORD>(leaf_der->front().size())));
  std::string issuers;
  for (const auto& pem : issuer_pems) {
    issuers += pem;
  }
  Store roots = store_of(extra_ca_pem);
  Store intermediates = store_of(issuers);
  if (!leaf || !roots || !intermediates) {
    return false;
  }
  // An engine whose only roots are the extra authorities: the system's own play no part here,
  // since the runtime has already judged by them.
  CERT_CHAIN_ENGINE_CONFIG config{};
  config.cbSize = sizeof config;
  config.hExclusiveRoot = roots.get();
  HCERTCHAINENGINE raw_engine = nullptr;
  if (!::CertCreateCertificateChainEngine(&config, &raw_engine)) {
    return false;
  }
  Engine engine(raw_engine);
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  PCCERT_CHAIN_CONTEXT raw_chain = nullptr;
  if (!::CertGetCertificateChain(engine.get(), leaf.get(), nullptr, intermediates.get(), &para, 0,
                                 nullptr, &raw_chain)) {
    return false;
  }
  Chain chain(raw_chain);
  std::wstring server = base::win32::wide(host);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = server.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  return ::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status) &&
         status.dwError == 0;
}

}  // namespace zarvo::shell::win32
