/*
 * Answers the host's questions about a failed server certificate from the values given at
 * construction. Strings go out as fresh copies and objects with a reference that the host owns.
 * The only state the host changes is the action, which stays at the default until put_Action.
 */
#include "certificate.h"

#include "record.h"
#include "text.h"

namespace zarvo::standin {

HRESULT StringCollection::get_Count(UINT32* count) {
  return give(static_cast<UINT32>(values_.size()), count);
}

HRESULT StringCollection::GetValueAtIndex(UINT32 index, LPWSTR* value) {
  // The index is unsigned, so this one comparison covers every bad value, and an empty collection
  // refuses index 0 as well.
  if (index >= values_.size()) {
    return E_INVALIDARG;
  }
  return co_task_copy(values_[index], value);
}

HRESULT Certificate::ToPemEncoding(LPWSTR* pem) {
  return co_task_copy(pem_, pem);
}

HRESULT Certificate::get_PemEncodedIssuerCertificateChain(ICoreWebView2StringCollection** chain) {
  // Each call builds a new collection from a copy of the chain. It starts with one reference,
  // hand_out adds the caller's, and the temporary pointer drops its own, leaving one.
  return hand_out(make<StringCollection>(chain_), chain);
}

HRESULT CertificateErrorArgs::get_ErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) {
  return give(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, status);
}

HRESULT CertificateErrorArgs::get_RequestUri(LPWSTR* uri) {
  return co_task_copy(uri_, uri);
}

HRESULT CertificateErrorArgs::get_ServerCertificate(ICoreWebView2Certificate** certificate) {
  return hand_out(certificate_, certificate);
}

HRESULT CertificateErrorArgs::get_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION* action) {
  return give(action_, action);
}

HRESULT CertificateErrorArgs::put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action) {
  action_ = action;
  return S_OK;
}

HRESULT CertificateErrorArgs::GetDeferral(ICoreWebView2Deferral** deferral) {
  return deferrable_.take(static_cast<ICoreWebView2ServerCertificateErrorDetectedEventArgs*>(this),
                          deferral);
}

}  // namespace zarvo::standin
