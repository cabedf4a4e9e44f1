#pragma once

// A server certificate that did not verify, as the host sees it in ServerCertificateErrorDetected:
// the certificate with its issuers' chain, and the event's arguments, whose action the host sets.

#include <string>
#include <vector>

#include "com.h"
#include "event_args.h"
#include "standin_stubs.h"

namespace zarvo::standin {

class StringCollection final : public ComObject<StringCollectionStubs> {
 public:
  explicit StringCollection(std::vector<std::string> values) : values_(std::move(values)) {}
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) override;
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, LPWSTR* value) override;

 private:
  std::vector<std::string> values_;
};

// Only what the test gave: the leaf and its issuers in PEM. The parsed fields (subject, dates)
// are not made up.
class Certificate final : public ComObject<CertificateStubs> {
 public:
  Certificate(std::string pem, std::vector<std::string> chain)
      : pem_(std::move(pem)), chain_(std::move(chain)) {}
  HRESULT STDMETHODCALLTYPE ToPemEncoding(LPWSTR* pem) override;
  HRESULT STDMETHODCALLTYPE
  get_PemEncodedIssuerCertificateChain(ICoreWebView2StringCollection** chain) override;

 private:
  std::string pem_;
  std::vector<std::string> chain_;
};

class CertificateErrorArgs final : public ComObject<CertificateErrorArgsStubs> {
 public:
  CertificateErrorArgs(std::string uri, ComPtr<Certificate> certificate)
      : uri_(std::move(uri)), certificate_(std::move(certificate)) {}
  COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action() const { return action_; }
  void when_settled(std::function<void()> settle) { deferrable_.when_settled(std::move(settle)); }

  HRESULT STDMETHODCALLTYPE get_ErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override;
  HRESULT STDMETHODCALLTYPE get_RequestUri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE get_ServerCertificate(ICoreWebView2Certificate** certificate) override;
  HRESULT STDMETHODCALLTYPE
  get_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION* action) override;
  HRESULT STDMETHODCALLTYPE
  put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;

 private:
  std::string uri_;
  ComPtr<Certificate> certificate_;
  COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action_ =
      COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT;
  Deferrable deferrable_;
};

}  // namespace zarvo::standin
