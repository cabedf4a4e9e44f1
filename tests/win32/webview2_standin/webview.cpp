/*
 * Plays the web view's side of navigation, document scripts and posted messages, writing what
 * happens to the record instead of loading a page. Calls from the host pass through usable(),
 * which refuses a wrong thread or a closed view. A navigation is a chain of posted steps, start,
 * then commit, then completion, and a cancelled start goes straight to a failed completion. Each
 * step looks at closed_ first, because the view may be closed while the step waits in the queue.
 * The posted lambdas hold a reference, so the object outlives them.
 */
#include "webview.h"

#include <algorithm>
#include <string>

#include "event_args.h"
#include "record.h"
#include "text.h"

namespace zarvo::standin {
namespace {

// The web views alive in the process, oldest first.
std::vector<WebView*>& all_webviews() {
  // Raw pointers that keep no view alive: the constructor adds one and the destructor erases it,
  // so an entry never outlasts its object.
  static std::vector<WebView*> views;
  return views;
}

// A URI the runtime would try to navigate to: a scheme of letters, digits, + - . and a colon.
bool has_scheme(std::wstring_view uri) {
  const std::size_t colon = uri.find(L':');
  if (colon == 0 || colon == std::wstring_view::npos || !::IsCharAlphaW(uri[0])) {
    return false;
  }
  return std::all_of(uri.begin(), uri.begin() + static_cast<std::ptrdiff_t>(colon), [](wchar_t c) {
    return ::IsCharAlphaNumericW(c) || c == L'+' || c == L'-' || c == L'.';
  });
}

}  // namespace

WebView::WebView(UiThread& ui, const std::wstring& user_data_folder)
    : ui_(ui), settings_(make<Settings>()), profile_(make<Profile>(user_data_folder)) {
  all_webviews().push_back(this);
}

WebView::~WebView() {
  std::erase(all_webviews(), this);
  record("destroyed", {{"object", "WebView"}});
}

// Searches from the back, as views are appended on construction: with views A, B and C where C is
// closed, the answer is B. The result is empty when none is open.
ComPtr<WebView> WebView::newest_open() {
  const auto& views = all_webviews();
  const auto open =
      std::find_if(views.rbegin(), views.rend(), [](WebView* v) { return !v->closed_; });
  return open == views.rend() ? ComPtr<WebView>() : ComPtr<WebView>::share(*open);
}

void WebView::close() {
  // Set before anything is let go, so that navigation steps still in the queue return without
  // raising an event. A script completion that is already posted does not look at this flag and is
  // still delivered.
  closed_ = true;
  controller_ = nullptr;
  end_hang("closed");
  navigation_starting_.clear();
  content_loading_.clear();
  source_changed_.clear();
  navigation_completed_.clear();
  message_received_.clear();
  fullscreen_changed_.clear();
  resource_requested_.clear();
  close_requested_.clear();
  certificate_error_.clear();
  process_failed_.clear();
}

// The thread is checked before closed_, so a call from a wrong thread to a closed view is reported
// as a thread error and leaves no "afterClose" entry.
HRESULT WebView::usable(const char* method) const {
  if (const HRESULT hr = on_thread(ui_.id(), method); FAILED(hr)) {
    return hr;
  }
  if (closed_) {
    record("afterClose", {{"method", method}});
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  return S_OK;
}

HRESULT WebView::get_Settings(ICoreWebView2Settings** settings) {
  if (const HRESULT hr = usable("get_Settings"); FAILED(hr)) {
    return hr;
  }
  return hand_out(settings_, settings);
}

HRESULT WebView::get_Profile(ICoreWebView2Profile** profile) {
  if (const HRESULT hr = usable("get_Profile"); FAILED(hr)) {
    return hr;
  }
  return hand_out(profile_, profile);
}

HRESULT WebView::get_Source(LPWSTR* uri) {
  if (const HRESULT hr = usable("get_Source"); FAILED(hr)) {
    return hr;
  }
  return co_task_copy(std::wstring_view(source_), uri);
}

HRESULT WebView::get_ContainsFullScreenElement(BOOL* contains) {
  return give(fullscreen_, contains);
}

HRESULT WebView::Navigate(LPCWSTR uri) {
  if (const HRESULT hr = usable("Navigate"); FAILED(hr)) {
    return hr;
  }
  if (uri == nullptr || !has_scheme(uri)) {
    record("navigateRefused", {{"uri", utf8(uri)}});
    return E_INVALIDARG;
  }
  // pendingScripts shows whether the host waited for its scripts: two added and a navigation in
  // the same turn of the loop give 2, a navigation after both completions gives 0.
  record("navigate",
         {{"uri", utf8(uri)}, {"pendingScripts", scripts_pending_}, {"tick", ::GetTickCount64()}});
  start_navigation(uri, /*user_initiated=*/false);
  return S_OK;
}

void WebView::start_navigation(const std::wstring& uri, bool user_initiated) {
  // The stuck document is left for a new one, in a renderer that answers.
  end_hang("navigation");
  // The id is taken at the call and not in the posted step, so ids follow the order of the calls,
  // from 1 up.
  const UINT64 id = ++last_navigation_id_;
  const auto self = ComPtr<WebView>::share(this);
  ui_.post([self, uri, id, user_initiated] { self->navigation_starts(uri, id, user_initiated); });
}

void WebView::navigation_starts(const std::wstring& uri, UINT64 id, bool user_initiated) {
  if (closed_) {
    return;
  }
  const auto args = make<NavigationStartingArgs>(uri, id, user_initiated);
  // The handlers run inside raise(), so the cancel flag can be read right after it.
  navigation_starting_.raise(this, args.get());
  const auto self = ComPtr<WebView>::share(this);
  if (args->cancelled()) {
    record("navigationCancelled", {{"uri", utf8(uri)}, {"id", id}});
    // A cancelled navigation leaves source_ alone and raises neither SourceChanged nor
    // ContentLoading; its completion carries the same id and still comes from a later turn.
    ui_.post([self, id] {
      self->navigation_completes(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
    });
    return;
  }
  ui_.post([self, uri, id] { self->navigation_commits(uri, id); });
}

void WebView::navigation_commits(const std::wstring& uri, UINT64 id) {
  if (closed_) {
    return;
  }
  // Changed before the event, so that a SourceChanged handler calling get_Source reads the new
  // URI.
  source_ = uri;
  const auto changed = make<SourceChangedArgs>(/*new_document=*/true);
  source_changed_.raise(this, changed.get());
  const auto loading = make<ContentLoadingArgs>(id);
  content_loading_.raise(this, loading.get());
  const auto self = ComPtr<WebView>::share(this);
  ui_.post(
      [self, id] { self->navigation_completes(id, true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN); });
}

void WebView::navigation_completes(UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status) {
  if (closed_) {
    return;
  }
  const auto args = make<NavigationCompletedArgs>(id, success, status);
  navigation_completed_.raise(this, args.get());
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  if (const HRESULT hr = usable("AddScriptToExecuteOnDocumentCreated"); FAILED(hr)) {
    return hr;
  }
  if (script == nullptr) {
    return E_INVALIDARG;
  }
  // The index counts from 0 and the id is the index plus 1 as text, so the first script is "1".
  // The counter never goes down, so a removed script's id is not given out again.
  const int index = scripts_added_++;
  ++scripts_pending_;
  const std::wstring id = std::to_wstring(index + 1);
  scripts_.push_back({id, utf8(script)});
  record("script", {{"index", index}, {"source", scripts_.back().source}});
  const auto self = ComPtr<WebView>::share(this);
  const auto done =
      ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(handler);
  // The script is registered already; only the news of it waits for the message loop. The pending
  // count drops before Invoke, so a Navigate made inside the handler no longer counts this script.
  ui_.post([self, done, id] {
    --self->scripts_pending_;
    record(
        "completion",
        {{"name", "AddScriptToExecuteOnDocumentCreated"}, {"hr", hresult(S_OK)}, {"id", utf8(id)}});
    if (done) {
      done->Invoke(S_OK, id.c_str());
    }
  });
  return S_OK;
}

HRESULT WebView::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) {
  if (const HRESULT hr = usable("RemoveScriptToExecuteOnDocumentCreated"); FAILED(hr)) {
    return hr;
  }
  // A null id becomes the empty string, which matches no script, since ids are numbers written as
  // text. An unknown id still returns S_OK and shows only as known = false in the record.
  const std::wstring wanted = id == nullptr ? std::wstring() : std::wstring(id);
  const bool known =
      std::erase_if(scripts_, [&](const Script& script) { return script.id == wanted; }) > 0;
  record("scriptRemoved", {{"id", utf8(wanted)}, {"known", known}});
  return S_OK;
}

void WebView::page_creates_frame(const std::string& uri) {
  // The runtime promises no order between the registered scripts in a child frame, and one has
  // been seen to differ there on the first visit to an origin: here they run newest first.
  nlohmann::json sources = nlohmann::json::array();
  for (auto it = scripts_.rbegin(); it != scripts_.rend(); ++it) {
    sources.push_back(it->source);
  }
  record("frameScripts", {{"uri", uri}, {"sources", sources}});
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR json) {
  return post_message(/*as_json=*/true, json);
}

HRESULT WebView::PostWebMessageAsString(LPCWSTR text) {
  return post_message(/*as_json=*/false, text);
}

HRESULT WebView::post_message(bool as_json, LPCWSTR text) {
  if (const HRESULT hr = usable(as_json ? "PostWebMessageAsJson" : "PostWebMessageAsString");
      FAILED(hr)) {
    return hr;
  }
  if (text == nullptr) {
    return E_INVALIDARG;
  }
  const char* kind = as_json ? "json" : "string";
  const std::string message = utf8(text);
  // The page receives a JSON message parsed: one that is no JSON is refused at once.
  if (as_json && !nlohmann::json::accept(message)) {
    record("postRefused", {{"kind", kind}, {"text", message}});
    return E_INVALIDARG;
  }
  record("posted", {{"kind", kind}, {"text", message}});
  return S_OK;
}

}  // namespace zarvo::standin
