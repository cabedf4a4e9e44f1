#pragma once

// The web view: what the host asks of it through ICoreWebView2 up to ICoreWebView2_22, and what a
// page would do in it, driven by the control file. It loads no page: a navigation is its events,
// delivered in the runtime's order from the UI thread's message loop.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "com.h"
#include "events.h"
#include "profile.h"
#include "settings.h"
#include "standin_stubs.h"
#include "ui_thread.h"

namespace zarvo::standin {

class Controller;

class WebView final : public ComObject<WebViewStubs> {
 public:
  // The view keeps a reference to `ui`, not a copy, so the UiThread must outlive it.
  WebView(UiThread& ui, const std::wstring& user_data_folder);

  // The newest web view that is not closed, which the control file's commands go to.
  static ComPtr<WebView> newest_open();
  // Closing its controller closes it: every handler is let go and every method refuses.
  void close();
  // The controller it belongs to, for what reaches it through the controller: keys, and the
  // browser process they share. Null once closed.
  void attach(Controller* controller) { controller_ = controller; }
  // The browser process ended: the view is closed, and says so with ProcessFailed.
  void browser_exits();
  // The runtime's own reload, for its reload keys.
  void browser_reloads();

  // What the page does.
  void page_posts_message(const std::string& source, const std::string& json,
                          const std::optional<std::string>& text);
  void page_closes();
  void page_sets_fullscreen(bool on);
  // What goes wrong while the host answers a request, as a test forces it.
  struct RequestFaults {
    int failed_responses = 0;    // this many responses asked of the environment cannot be made
    bool request_fails = false;  // the arguments cannot hand out the request
  };
  void page_requests(const std::string& uri, const std::string& method,
                     COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                     COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kind,
                     const RequestFaults& faults);
  // A child frame's document is created: the registered scripts run in it, in an order of the
  // runtime's choosing.
  void page_creates_frame(const std::string& uri);
  void page_meets_certificate(const std::string& uri, const std::string& pem,
                              const std::vector<std::string>& chain);
  void page_navigates(const std::string& uri);
  // A process of the runtime under the page ends (any kind but the browser's, which goes through
  // the environment), or the page's renderer stops answering for `unresponsive_ms`.
  void page_process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                          COREWEBVIEW2_PROCESS_FAILED_REASON reason, int exit_code);
  void page_hangs(std::chrono::milliseconds unresponsive_ms);
  void page_crashes_browser(bool exited_first);
  void page_presses_key(UINT key, bool ctrl);

  // ICoreWebView2
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* contains) override;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  ZARVO_STANDIN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler,
                      navigation_starting_)
  ZARVO_STANDIN_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, content_loading_)
  ZARVO_STANDIN_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler, source_changed_)
  ZARVO_STANDIN_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler,
                      navigation_completed_)
  ZARVO_STANDIN_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler,
                      message_received_)
  ZARVO_STANDIN_EVENT(ContainsFullScreenElementChanged,
                      ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                      fullscreen_changed_)
  ZARVO_STANDIN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler,
                      resource_requested_)
  ZARVO_STANDIN_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler,
                      close_requested_)
  ZARVO_STANDIN_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, process_failed_)
  // ICoreWebView2_13
  HRESULT STDMETHODCALLTYPE get_Profile(ICoreWebView2Profile** profile) override;
  // ICoreWebView2_14
  ZARVO_STANDIN_EVENT(ServerCertificateErrorDetected,
                      ICoreWebView2ServerCertificateErrorDetectedEventHandler, certificate_error_)
  // ICoreWebView2_22
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kinds) override;
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kinds) override;

 private:
  // One addition by the host. Equal entries may stand side by side, and each needs its own
  // removal.
  struct Filter {
    // A wildcard pattern when a request is matched, but plain text when a filter is removed: the
    // host must repeat it exactly.
    std::wstring uri;
    // The value for all contexts matches any request, yet a removal has to name that same value.
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
    // A set of bits, one for each kind of source. A removal clears bits, and the entry goes when
    // none is left.
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kinds;
  };

  ~WebView() override;
  // S_OK, or why the host may not call `method` now: from another thread, or after Close.
  HRESULT usable(const char* method) const;
  HRESULT post_message(bool as_json, LPCWSTR text);
  HRESULT add_filter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                     COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kinds, bool kinds_given);
  HRESULT remove_filter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kinds);
  bool filtered(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kind) const;
  // A navigation's steps, each from its own turn of the message loop.
  void start_navigation(const std::wstring& uri, bool user_initiated);
  void navigation_starts(const std::wstring& uri, UINT64 id, bool user_initiated);
  void navigation_commits(const std::wstring& uri, UINT64 id);
  void navigation_completes(UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status);
  void raise_failure(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                     COREWEBVIEW2_PROCESS_FAILED_REASON reason, int exit_code);
  void report_hang(UINT64 hang);
  void end_hang(const char* cause);

  UiThread& ui_;
  Controller* controller_ = nullptr;
  ComPtr<Settings> settings_;
  ComPtr<Profile> profile_;
  bool closed_ = false;
  std::wstring source_ = L"about:blank";
  bool fullscreen_ = false;
  UINT64 last_navigation_id_ = 0;
  int scripts_added_ = 0;
  int scripts_pending_ = 0;  // added, their completion not yet delivered
  struct Script {
    std::wstring id;
    std::string source;
  };
  std::vector<Script> scripts_;  // registered and not removed, oldest first
  std::vector<Filter> filters_;
  // The renderer's hang under way (0: it answers), when it began and how long it lasts.
  UINT64 hang_ = 0;
  UINT64 hangs_ = 0;
  ULONGLONG hang_started_ = 0;
  std::chrono::milliseconds hang_for_{0};
  EventSource<ICoreWebView2NavigationStartingEventHandler> navigation_starting_{
      "NavigationStarting"};
  EventSource<ICoreWebView2ContentLoadingEventHandler> content_loading_{"ContentLoading"};
  EventSource<ICoreWebView2SourceChangedEventHandler> source_changed_{"SourceChanged"};
  EventSource<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_{
      "NavigationCompleted"};
  EventSource<ICoreWebView2WebMessageReceivedEventHandler> message_received_{"WebMessageReceived"};
  EventSource<ICoreWebView2ContainsFullScreenElementChangedEventHandler> fullscreen_changed_{
      "ContainsFullScreenElementChanged"};
  EventSource<ICoreWebView2WebResourceRequestedEventHandler> resource_requested_{
      "WebResourceRequested"};
  EventSource<ICoreWebView2WindowCloseRequestedEventHandler> close_requested_{
      "WindowCloseRequested"};
  EventSource<ICoreWebView2ServerCertificateErrorDetectedEventHandler> certificate_error_{
      "ServerCertificateErrorDetected"};
  EventSource<ICoreWebView2ProcessFailedEventHandler> process_failed_{"ProcessFailed"};
};

}  // namespace zarvo::standin
