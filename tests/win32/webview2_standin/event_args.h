#pragma once

// The arguments of the events the stand-in raises, each made for one raising, and the deferral
// with which a handler keeps the event open past its return.

#include <functional>
#include <optional>
#include <string>

#include "com.h"
#include "standin_stubs.h"

namespace zarvo::standin {

class WebMessageArgs final : public ComObject<WebMessageArgsStubs> {
 public:
  // `text` is the message when the page posted a string; a message of any other type has none.
  WebMessageArgs(std::string source, std::string json, std::optional<std::string> text)
      : source_(std::move(source)), json_(std::move(json)), text_(std::move(text)) {}

  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override;
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override;
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override;

 private:
  std::string source_;
  std::string json_;
  std::optional<std::string> text_;
};

class NavigationStartingArgs final : public ComObject<NavigationStartingArgsStubs> {
 public:
  NavigationStartingArgs(std::wstring uri, UINT64 id, bool user_initiated)
      : uri_(std::move(uri)), id_(id), user_initiated_(user_initiated) {}
  bool cancelled() const { return cancel_; }

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user_initiated) override;
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirected) override;
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override;
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

 private:
  std::wstring uri_;
  UINT64 id_;
  bool user_initiated_;
  bool cancel_ = false;
};

class SourceChangedArgs final : public ComObject<SourceChangedArgsStubs> {
 public:
  explicit SourceChangedArgs(bool new_document) : new_document_(new_document) {}
  HRESULT STDMETHODCALLTYPE get_IsNewDocument(BOOL* new_document) override;

 private:
  bool new_document_;
};

class ContentLoadingArgs final : public ComObject<ContentLoadingArgsStubs> {
 public:
  explicit ContentLoadingArgs(UINT64 id) : id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* error_page) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

 private:
  UINT64 id_;
};

class NavigationCompletedArgs final : public ComObject<NavigationCompletedArgsStubs> {
 public:
  NavigationCompletedArgs(UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status)
      : id_(id), success_(success), status_(status) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override;
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

 private:
  UINT64 id_;
  bool success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
};

// The browser process ended: normally, because the last web view of the environment closed, or
// by failing.
class ProcessExitedArgs final : public ComObject<ProcessExitedArgsStubs> {
 public:
  explicit ProcessExitedArgs(
      COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL)
      : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE
  get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* kind) override;
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override;

 private:
  COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind_;
};

// One process of the runtime that ended or stopped answering.
class ProcessFailedArgs final : public ComObject<ProcessFailedArgsStubs> {
 public:
  ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                    COREWEBVIEW2_PROCESS_FAILED_REASON reason, int exit_code)
      : kind_(kind), reason_(reason), exit_code_(exit_code) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override;
  HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* reason) override;
  HRESULT STDMETHODCALLTYPE get_ExitCode(int* exit_code) override;
  HRESULT STDMETHODCALLTYPE get_ProcessDescription(LPWSTR* description) override;

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
  COREWEBVIEW2_PROCESS_FAILED_REASON reason_;
  int exit_code_;
};

// A key pressed while the web view has the focus that may be a shortcut: Ctrl or Alt is held, or
// it maps to no character.
class AcceleratorKeyArgs final : public ComObject<AcceleratorKeyArgsStubs> {
 public:
  AcceleratorKeyArgs(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key, bool repeated)
      : kind_(kind), key_(key), repeated_(repeated) {}
  bool handled() const { return handled_; }

  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) override;
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override;
  HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* lparam) override;
  HRESULT STDMETHODCALLTYPE
  get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* status) override;
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override;
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override;

 private:
  COREWEBVIEW2_PHYSICAL_KEY_STATUS status() const;

  COREWEBVIEW2_KEY_EVENT_KIND kind_;
  UINT key_;
  bool repeated_;
  bool handled_ = false;
};

class Deferral final : public ComObject<DeferralStubs> {
 public:
  explicit Deferral(std::function<void()> on_complete) : on_complete_(std::move(on_complete)) {}
  HRESULT STDMETHODCALLTYPE Complete() override;

 private:
  ~Deferral() override;

  std::function<void()> on_complete_;
};

// The end of an event that a handler may defer: the outcome is taken once every handler has
// returned and every deferral taken has been completed, whichever comes last.
class Deferrable {
 public:
  // A deferral for the host; `owner` is the arguments object, kept alive until it is completed.
  HRESULT take(IUnknown* owner, ICoreWebView2Deferral** deferral);
  void when_settled(std::function<void()> settle);

 private:
  void settle_if_done();

  int open_ = 0;
  bool returned_ = false;
  std::function<void()> settle_;
};

}  // namespace zarvo::standin
