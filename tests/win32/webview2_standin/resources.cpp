/*
 * Keeps one page request and the host's answer to it, and turns that answer into JSON for the log.
 * The host reads the request through ResourceRequestedArgs, may take a deferral and puts a
 * response, which describe_response can read back through the interface. Text is held as UTF-8 and
 * converted in the string getters and putters. Contains and GetHeader both rescan the raw header
 * text through find, so an appended header is seen at once.
 */
#include "resources.h"

#include <windows.h>

#include <cwctype>
#include <string_view>

#include "record.h"
#include "text.h"

namespace zarvo::standin {
namespace {

// The sizes are compared first because std::equal reads b for the whole length of a. The casts
// keep std::tolower defined for bytes above 127.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  // Lines are split at \n alone, so a line that ended in \r\n still carries its \r here.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Everything from the stream's current position on, as the runtime reads a response body: a
// host that leaves the position at the end of what it wrote sends an empty body.
std::string read_rest(IStream* stream) {
  std::string body;
  char buffer[4096];
  for (;;) {
    ULONG got = 0;
    const HRESULT hr = stream->Read(buffer, sizeof(buffer), &got);
    // Appended before the result is checked, since the last short read may come with S_FALSE: 5000
    // bytes arrive as 4096 and then 904, and both are kept.
    body.append(buffer, got);
    if (FAILED(hr) || hr == S_FALSE || got == 0) {
      return body;
    }
  }
}

}  // namespace

HRESULT ResourceRequest::get_Uri(LPWSTR* uri) {
  return co_task_copy(uri_, uri);
}
HRESULT ResourceRequest::put_Uri(LPCWSTR uri) {
  uri_ = utf8(uri);
  return S_OK;
}
HRESULT ResourceRequest::get_Method(LPWSTR* method) {
  return co_task_copy(method_, method);
}
HRESULT ResourceRequest::put_Method(LPCWSTR method) {
  method_ = utf8(method);
  return S_OK;
}
HRESULT ResourceRequest::get_Content(IStream** content) {
  // The page's requests carry no body.
  return give(nullptr, content);
}

bool ResponseHeaders::find(LPCWSTR name, std::string* value) const {
  const std::string wanted = utf8(name);
  std::string_view rest = raw_;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // The last line needs its own case: npos + 1 wraps to 0, so substr would give the same text
    // again and the loop would never end.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::size_t colon = line.find(':');
    // The line is split at its first colon only, so "Host: a:80" has the value "a:80". A line
    // without a colon is passed over.
    if (colon != std::string_view::npos && same_name(trimmed(line.substr(0, colon)), wanted)) {
      *value = std::string(trimmed(line.substr(colon + 1)));
      return true;
    }
  }
  return false;
}

HRESULT ResponseHeaders::AppendHeader(LPCWSTR name, LPCWSTR value) {
  if (name == nullptr || value == nullptr) {
    return E_INVALIDARG;
  }
  // Adds a line break only where one is lacking: "A: 1" with B and 2 appended becomes "A: 1\r\nB:
  // 2". A header of the same name stays, and find keeps returning the earlier one.
  if (!raw_.empty() && raw_.back() != '\n') {
    raw_ += "\r\n";
  }
  raw_ += utf8(name) + ": " + utf8(value);
  return S_OK;
}

HRESULT ResponseHeaders::Contains(LPCWSTR name, BOOL* contains) {
  if (contains == nullptr) {
    return E_POINTER;
  }
  std::string value;
  *contains = find(name, &value) ? TRUE : FALSE;
  return S_OK;
}

HRESULT ResponseHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
  std::string found;
  if (!find(name, &found)) {
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  return co_task_copy(found, value);
}

nlohmann::json describe_response(ICoreWebView2WebResourceResponse* response) {
  nlohmann::json out = nlohmann::json::object();
  int status = 0;
  out["status"] = SUCCEEDED(response->get_StatusCode(&status)) ? nlohmann::json(status)
                                                               : nlohmann::json(nullptr);
  LPWSTR reason = nullptr;
  out["reason"] = SUCCEEDED(response->get_ReasonPhrase(&reason)) ? nlohmann::json(utf8(reason))
                                                                 : nlohmann::json(nullptr);
  ::CoTaskMemFree(reason);
  ComPtr<ICoreWebView2HttpResponseHeaders> headers;
  response->get_Headers(headers.put());
  // The raw text is known only to our own ResponseHeaders; for another implementation, or when no
  // headers came back, the record shows null.
  const auto* own = dynamic_cast<const ResponseHeaders*>(headers.get());
  out["headers"] = own != nullptr ? nlohmann::json(own->raw()) : nlohmann::json(nullptr);
  ComPtr<IStream> content;
  response->get_Content(content.put());
  // This moves the stream's position, so describing the same response twice can give an empty body
  // the second time.
  const std::string body = content ? read_rest(content.get()) : std::string();
  out["body"] = body;
  // Counts the bytes read, which the logged text may not show: record replaces invalid UTF-8 when
  // it writes the line.
  out["bodyLength"] = body.size();
  return out;
}

HRESULT ResourceResponse::get_Content(IStream** content) {
  return hand_out(content_, content);
}
HRESULT ResourceResponse::put_Content(IStream* content) {
  content_ = ComPtr<IStream>::share(content);
  return S_OK;
}
HRESULT ResourceResponse::get_Headers(ICoreWebView2HttpResponseHeaders** headers) {
  return hand_out(headers_, headers);
}
HRESULT ResourceResponse::get_StatusCode(int* status) {
  return give(status_, status);
}
HRESULT ResourceResponse::put_StatusCode(int status) {
  status_ = status;
  return S_OK;
}
HRESULT ResourceResponse::get_ReasonPhrase(LPWSTR* reason) {
  return co_task_copy(reason_, reason);
}
HRESULT ResourceResponse::put_ReasonPhrase(LPCWSTR reason) {
  reason_ = utf8(reason);
  return S_OK;
}

HRESULT ResourceRequestedArgs::get_Request(ICoreWebView2WebResourceRequest** request) {
  if (request_fails_) {
    record("requestFailed");
    // The result of give picks the error: E_OUTOFMEMORY once the null is handed out, E_POINTER
    // otherwise.
    return give(nullptr, request) == S_OK ? E_OUTOFMEMORY : E_POINTER;
  }
  return hand_out(request_, request);
}
HRESULT ResourceRequestedArgs::get_Response(ICoreWebView2WebResourceResponse** response) {
  return hand_out(response_, response);
}
HRESULT ResourceRequestedArgs::put_Response(ICoreWebView2WebResourceResponse* response) {
  response_ = ComPtr<ICoreWebView2WebResourceResponse>::share(response);
  return S_OK;
}
HRESULT ResourceRequestedArgs::GetDeferral(ICoreWebView2Deferral** deferral) {
  return deferrable_.take(static_cast<ICoreWebView2WebResourceRequestedEventArgs*>(this), deferral);
}
HRESULT ResourceRequestedArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
  return give(context_, context);
}
HRESULT ResourceRequestedArgs::get_RequestedSourceKind(
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* source_kind) {
  return give(source_kind_, source_kind);
}

}  // namespace zarvo::standin
