#pragma once

// A web resource request that the page makes and the host may answer: the request, the response
// the host makes with the environment, its headers, and the event's arguments.

#include <nlohmann/json.hpp>
#include <string>

#include "com.h"
#include "event_args.h"
#include "standin_stubs.h"

namespace zarvo::standin {

class ResourceRequest final : public ComObject<ResourceRequestStubs> {
 public:
  ResourceRequest(std::string uri, std::string method)
      : uri_(std::move(uri)), method_(std::move(method)) {}

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override;
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override;
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;

 private:
  std::string uri_;
  std::string method_;
};

// The headers as the host wrote them, one "Name: value" a line; appended ones follow.
class ResponseHeaders final : public ComObject<ResponseHeadersStubs> {
 public:
  explicit ResponseHeaders(std::string raw) : raw_(std::move(raw)) {}
  const std::string& raw() const { return raw_; }

  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override;
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;

 private:
  // The value of the first header of that name (names compared without case), if any.
  bool find(LPCWSTR name, std::string* value) const;

  std::string raw_;
};

class ResourceResponse final : public ComObject<ResourceResponseStubs> {
 public:
  ResourceResponse(IStream* content, int status, std::string reason, std::string headers)
      : content_(ComPtr<IStream>::share(content)),
        status_(status),
        reason_(std::move(reason)),
        headers_(make<ResponseHeaders>(std::move(headers))) {}

  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override;
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override;
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override;
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override;
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override;

 private:
  ComPtr<IStream> content_;
  int status_;
  std::string reason_;
  ComPtr<ResponseHeaders> headers_;
};

class ResourceRequestedArgs final : public ComObject<ResourceRequestedArgsStubs> {
 public:
  ResourceRequestedArgs(ComPtr<ResourceRequest> request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kind)
      : request_(std::move(request)), context_(context), source_kind_(source_kind) {}

  ICoreWebView2WebResourceResponse* response() const { return response_.get(); }
  void set_request_fails(bool fails) { request_fails_ = fails; }
  void when_settled(std::function<void()> settle) { deferrable_.when_settled(std::move(settle)); }

  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override;
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  HRESULT STDMETHODCALLTYPE
  get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;
  HRESULT STDMETHODCALLTYPE
  get_RequestedSourceKind(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* source_kind) override;

 private:
  ComPtr<ResourceRequest> request_;
  bool request_fails_ = false;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kind_;
  ComPtr<ICoreWebView2WebResourceResponse> response_;
  Deferrable deferrable_;
};

// What the page would receive, for the record: status, reason, headers and the body read from
// the response's stream. Works on any implementation of the interface.
nlohmann::json describe_response(ICoreWebView2WebResourceResponse* response);

}  // namespace zarvo::standin
