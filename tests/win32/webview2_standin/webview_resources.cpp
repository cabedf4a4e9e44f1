// The web view's filters of web resource requests, and a page's request raised to the host when
// a filter matches.

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "controller.h"
#include "record.h"
#include "resources.h"
#include "text.h"
#include "webview.h"

namespace zarvo::standin {
namespace {

// The filters the older method adds see requests of documents only.
constexpr auto kPlainFilterKinds = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;

bool ends_with(std::string_view text, std::string_view end) {
  // The size test must come first: with a longer `end` the subtraction would wrap around and
  // substr would throw.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Where a request of the runtime's own goes: the URI's host and port, and for a name under
// localhost the loopback address.
std::string network_address(std::string_view uri) {
  const std::size_t scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) {
    return "";
  }
  const std::string_view scheme = uri.substr(0, scheme_end);
  std::string_view authority = uri.substr(scheme_end + 3);
  // The path is cut off before the port is looked for, so a colon in a path or query is not taken
  // for the port's. When none of the three characters occurs, find_first_of gives npos and the
  // whole rest is kept.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  std::string_view host = authority;
  // The default for a URI that names no port; one in the authority replaces it below.
  std::string port = scheme == "https" ? "443" : "80";
  if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = std::string(authority.substr(colon + 1));
  }
  std::string name(host);
  for (char& c : name) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // The suffix includes its dot, so "app.localhost" matches and "mylocalhost" does not. The name
  // is in lower case by now, which makes the comparison independent of how the page wrote it.
  if (name == "localhost" || ends_with(name, ".localhost")) {
    name = "127.0.0.1";
  }
  return name + ":" + port;
}

}  // namespace

HRESULT WebView::AddWebResourceRequestedFilter(const LPCWSTR uri,
                                               const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  // kinds_given changes only the record: without it the entry has no sourceKinds, so a reader can
  // tell which of the two methods the host called.
  return add_filter(uri, context, kPlainFilterKinds, /*kinds_given=*/false);
}

HRESULT WebView::AddWebResourceRequestedFilterWithRequestSourceKinds(
    LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kinds) {
  return add_filter(uri, context, source_kinds, /*kinds_given=*/true);
}

HRESULT WebView::RemoveWebResourceRequestedFilter(const LPCWSTR uri,
                                                  const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  return remove_filter(uri, context, kPlainFilterKinds);
}

HRESULT WebView::RemoveWebResourceRequestedFilterWithRequestSourceKinds(
    LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kinds) {
  return remove_filter(uri, context, source_kinds);
}

HRESULT WebView::add_filter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                            COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kinds,
                            bool kinds_given) {
  if (const HRESULT hr = usable("AddWebResourceRequestedFilter"); FAILED(hr)) {
    return hr;
  }
  if (uri == nullptr) {
    return E_INVALIDARG;
  }
  nlohmann::json entry = {{"uri", utf8(uri)}, {"context", static_cast<int>(context)}};
  if (kinds_given) {
    entry["sourceKinds"] = static_cast<unsigned>(source_kinds);
  }
  record("filter", entry);
  // Equal filters are kept as separate entries, with no check for duplicates, which is what lets
  // each removal take back one addition.
  filters_.push_back({uri, context, source_kinds});
  return S_OK;
}

HRESULT WebView::remove_filter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                               COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kinds) {
  if (const HRESULT hr = usable("RemoveWebResourceRequestedFilter"); FAILED(hr)) {
    return hr;
  }
  const std::wstring wanted = uri == nullptr ? std::wstring() : std::wstring(uri);
  // One removal undoes one addition; removing some kinds of a filter leaves it for the others.
  const auto removed_kinds = static_cast<unsigned>(source_kinds);
  // Takes the oldest filter with the same URI pattern and context that shares at least one kind.
  // The context is compared exactly here: a filter added for all contexts is not found by naming a
  // single one.
  const auto found = std::find_if(filters_.begin(), filters_.end(), [&](const Filter& f) {
    return f.uri == wanted && f.context == context &&
           (static_cast<unsigned>(f.source_kinds) & removed_kinds) != 0;
  });
  // Written before the early return, so a removal that finds nothing is in the record too, with
  // known = false.
  record("filterRemoved", {{"uri", utf8(wanted)},
                           {"context", static_cast<int>(context)},
                           {"known", found != filters_.end()}});
  if (found == filters_.end()) {
    return E_INVALIDARG;
  }
  // Clears the removed bits: a filter with kind bits 111 that loses 001 stays with 110, and one
  // whose last bit goes is erased.
  const unsigned left = static_cast<unsigned>(found->source_kinds) & ~removed_kinds;
  if (left == 0) {
    filters_.erase(found);
  } else {
    found->source_kinds = static_cast<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS>(left);
  }
  return S_OK;
}

bool WebView::filtered(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                       COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kind) const {
  // A single filter has to match in context, kind and URI at once; two filters that each match in
  // part do not add up. With no filters the result is false, so no request reaches the host.
  return std::any_of(filters_.begin(), filters_.end(), [&](const Filter& f) {
    const bool context_matches =
        f.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || f.context == context;
    const bool kind_matches =
        (static_cast<unsigned>(f.source_kinds) & static_cast<unsigned>(source_kind)) != 0;
    return context_matches && kind_matches && wildcard_match(f.uri, uri);
  });
}

void WebView::page_requests(const std::string& uri, const std::string& method,
                            COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                            COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kind,
                            const RequestFaults& faults) {
  // A request that no filter matches raises no event and leaves only an "unfiltered" entry.
  if (!filtered(wide(uri), context, source_kind)) {
    record("unfiltered", {{"uri", uri}});
    return;
  }
  // Armed before the event is raised, because the handler asks the environment for its response
  // while it runs. A closed view has no controller, and the fault is then skipped.
  if (faults.failed_responses > 0 && controller_ != nullptr) {
    controller_->environment().fail_responses(faults.failed_responses);
  }
  const auto args =
      make<ResourceRequestedArgs>(make<ResourceRequest>(uri, method), context, source_kind);
  args->set_request_fails(faults.request_fails);
  resource_requested_.raise(this, args.get());
  // The callback lives in the arguments object, so it names it without holding it.
  args->when_settled([settled = args.get(), uri] {
    if (ICoreWebView2WebResourceResponse* response = settled->response()) {
      nlohmann::json entry = describe_response(response);
      entry["uri"] = uri;
      record("response", entry);
    } else {
      // Without a response the runtime fetches the resource itself, and Chromium resolves every
      // name under localhost to the loopback address: whatever listens there answers.
      record("noResponse", {{"uri", uri}});
      record("network", {{"uri", uri}, {"address", network_address(uri)}});
    }
  });
}

}  // namespace zarvo::standin
