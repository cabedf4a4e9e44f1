// The local pages on Windows: the web view's requests for the local origin, every one of them
// answered from the compiled-in pages.

#include <shlwapi.h>

#include <string>

#include "base/win32/text.h"
#include "shell/local_content.h"
#include "shell/platform.h"
#include "shell/win32/web_view_host.h"

namespace zarvo::shell::win32 {

using base::win32::wide;

HRESULT WebViewHost::serve_local_pages() {
  // Every request for the local origin is answered here, from every frame and worker.
  const std::wstring filter = wide(std::string(platform::local_origin()) + "/*");
  if (const auto view22 = view_.query<ICoreWebView2_22>(IID_ICoreWebView2_22)) {
    if (!succeeded("ICoreWebView2_22::AddWebResourceRequestedFilterWithRequestSourceKinds",
                   view22->AddWebResourceRequestedFilterWithRequestSourceKinds(
                       filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                       COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL))) {
      return E_FAIL;
    }
  } else if (!succeeded("ICoreWebView2::AddWebResourceRequestedFilter",
                        view_->AddWebResourceRequestedFilter(
                            filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL))) {
    return E_FAIL;
  }
  // It has no body, so that one serves every request that needs it.
  if (!succeeded("ICoreWebView2Environment::CreateWebResourceResponse",
                 environment_->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"",
                                                         not_found_.put()))) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT WebViewHost::on_resource_request(ICoreWebView2WebResourceRequestedEventArgs* args) {
  // Every request under the filter gets an answer, whatever fails here: one without goes on to
  // the network, where every name under localhost is the loopback address, so that any program
  // listening there would be served as the local origin.
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(local_response(args, response)) && SUCCEEDED(args->put_Response(response.get()))) {
    return S_OK;
  }
  // No body to allocate, or the one made with the view when not even that can be made.
  ComPtr<ICoreWebView2WebResourceResponse> not_found;
  if (environment_ &&
      SUCCEEDED(environment_->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"",
                                                        not_found.put())) &&
      SUCCEEDED(args->put_Response(not_found.get()))) {
    return S_OK;
  }
  if (not_found_) {
    args->put_Response(not_found_.get());
  }
  return S_OK;
}

HRESULT WebViewHost::local_response(ICoreWebView2WebResourceRequestedEventArgs* args,
                                    ComPtr<ICoreWebView2WebResourceResponse>& response) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (const HRESULT hr = args->get_Request(request.put()); FAILED(hr) || !request) {
    return FAILED(hr) ? hr : E_POINTER;
  }
  if (!environment_) {
    return E_UNEXPECTED;
  }
  const std::string uri = text_of([&](LPWSTR* out) { return request->get_Uri(out); });
  const LocalResponse answer =
      answer_local_request(state_.context.pages, platform::local_origin(), uri);
  const auto* bytes = reinterpret_cast<const BYTE*>(answer.body.data());
  auto body =
      ComPtr<IStream>::adopt(::SHCreateMemStream(bytes, static_cast<UINT>(answer.body.size())));
  if (!body) {
    return E_OUTOFMEMORY;
  }
  const std::wstring headers =
      answer.content_type.empty() ? std::wstring() : L"Content-Type: " + wide(answer.content_type);
  return environment_->CreateWebResourceResponse(
      body.get(), answer.status, wide(answer.reason).c_str(), headers.c_str(), response.put());
}

}  // namespace zarvo::shell::win32

namespace zarvo::shell::platform {

// The web view serves the local pages on a host name of the loopback domain (serve_local_pages()
// answers its requests).
std::string_view local_origin() {
  return "http://zarvo.localhost";
}

}  // namespace zarvo::shell::platform
