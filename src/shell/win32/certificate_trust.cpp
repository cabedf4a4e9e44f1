// The extra certificate authority of demo and test builds on Windows: the decision whether a
// server certificate the runtime refused chains to it, and the web view's handler that asks.

#include "shell/win32/certificate_trust.h"

#include <windows.h>

#include <wincrypt.h>

#include <cstring>
#include <memory>

#include "base/win32/cert_handles.h"
#include "base/win32/pem.h"
#include "base/win32/text.h"
#include "config/url.h"
#include "shell/win32/web_view_host.h"

namespace zarvo::shell::win32 {
namespace {

using CertificateError = Callback<ICoreWebView2ServerCertificateErrorDetectedEventHandler,
                                  IID_ICoreWebView2ServerCertificateErrorDetectedEventHandler>;

using base::win32::Certificate;
using base::win32::Chain;
using base::win32::Store;

// A memory store holding the certificates of PEM text; none when the text is damaged.
Store store_of(std::string_view pem) {
  const auto certificates = base::win32::pem_certificates(pem);
  if (!certificates) {
    return nullptr;
  }
  Store store = base::win32::memory_store();
  if (!store || !base::win32::add_certificates(store.get(), *certificates)) {
    return nullptr;
  }
  return store;
}

}  // namespace

bool trusted_by_extra_ca(std::string_view extra_ca_pem, std::string_view leaf_pem,
                         const std::vector<std::string>& issuer_pems, std::string_view host) {
  const auto leaf_der = base::win32::pem_certificates(leaf_pem);
  const auto authorities = base::win32::pem_certificates(extra_ca_pem);
  if (!leaf_der || leaf_der->size() != 1 || !authorities || authorities->empty()) {
    return false;
  }
  Certificate leaf(::CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(leaf_der->front().data()),
      static_cast<DWORD>(leaf_der->front().size())));
  std::string candidates(extra_ca_pem);
  for (const auto& pem : issuer_pems) {
    candidates += pem;
  }
  Store store = store_of(candidates);
  if (!leaf || !store) {
    return false;
  }
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  PCCERT_CHAIN_CONTEXT raw_chain = nullptr;
  if (!::CertGetCertificateChain(nullptr, leaf.get(), nullptr, store.get(), &para, 0, nullptr,
                                 &raw_chain)) {
    return false;
  }
  Chain chain(raw_chain);
  // The chain must end at one of the extra authorities. That the system does not know them as
  // roots is the one fault forgiven; every other (time, usage, a broken signature) stands.
  if (chain->cChain == 0 || chain->rgpChain[0]->cElement == 0 ||
      (chain->TrustStatus.dwErrorStatus & ~static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT)) != 0) {
    return false;
  }
  const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
  const CERT_CONTEXT* root = simple->rgpElement[simple->cElement - 1]->pCertContext;
  bool anchored = false;
  for (const std::string& der : *authorities) {
    anchored = anchored || (root->cbCertEncoded == der.size() &&
                            std::memcmp(root->pbCertEncoded, der.data(), der.size()) == 0);
  }
  if (!anchored) {
    return false;
  }
  // The name and the rest of the server checks, with the root already settled above.
  return base::win32::passes_server_policy(chain.get(), base::win32::wide(host),
                                           base::win32::kIgnoreUnknownAuthority);
}

HRESULT WebViewHost::trust_extra_ca() {
  // Demo and test builds trust their own certificate authority as well; release builds have
  // none and leave every certificate to the runtime.
  if (state_.context.compiled.build.extra_ca_pem.empty()) {
    return S_OK;
  }
  const auto view14 = view_.query<ICoreWebView2_14>(IID_ICoreWebView2_14);
  if (!view14) {
    fail("QueryInterface for ICoreWebView2_14", E_NOINTERFACE);
    return E_NOINTERFACE;
  }
  std::weak_ptr<WebViewHost> weak = weak_from_this();
  EventRegistrationToken token{};
  if (!succeeded("ICoreWebView2_14::add_ServerCertificateErrorDetected",
                 view14->add_ServerCertificateErrorDetected(
                     CertificateError::make([weak](ICoreWebView2*, auto* args) {
                       auto self = weak.lock();
                       return self ? self->on_certificate_error(args) : S_OK;
                     }).get(),
                     &token))) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT WebViewHost::on_certificate_error(
    ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
  const std::string uri = text_of([&](LPWSTR* out) { return args->get_RequestUri(out); });
  const auto url = config::Url::parse(uri);
  ComPtr<ICoreWebView2Certificate> certificate;
  if (!url || FAILED(args->get_ServerCertificate(certificate.put())) || !certificate) {
    return S_OK;
  }
  const std::string leaf = text_of([&](LPWSTR* out) { return certificate->ToPemEncoding(out); });
  std::vector<std::string> issuers;
  ComPtr<ICoreWebView2StringCollection> chain;
  UINT32 count = 0;
  if (SUCCEEDED(certificate->get_PemEncodedIssuerCertificateChain(chain.put())) && chain &&
      SUCCEEDED(chain->get_Count(&count))) {
    for (UINT32 i = 0; i < count; ++i) {
      issuers.push_back(text_of([&](LPWSTR* out) { return chain->GetValueAtIndex(i, out); }));
    }
  }
  // Anything else keeps the runtime's own answer: the connection is refused and its error page
  // shown.
  if (trusted_by_extra_ca(state_.context.compiled.build.extra_ca_pem, leaf, issuers, url->host())) {
    args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW);
  }
  return S_OK;
}

}  // namespace zarvo::shell::win32
