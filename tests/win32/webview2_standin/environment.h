#pragma once

// The browser environment the host gets from the loader: it makes controllers and response
// objects and reports its version; when the last of its controllers is closed, its browser
// process counts as exited. A test can make that process fail instead, which closes every
// controller and web view of the environment at once.

#include <optional>
#include <string>
#include <vector>

#include "com.h"
#include "events.h"
#include "standin_stubs.h"
#include "ui_thread.h"

namespace zarvo::standin {

class Controller;

class Environment final : public ComObject<EnvironmentStubs> {
 public:
  Environment(UiThread& ui, std::wstring user_data_folder);

  // A runtime older than the one that brought the controller's creation options answers no
  // ICoreWebView2Environment10; a test names it in ZARVO_STANDIN_LACKS to have that runtime.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;

  UiThread& ui() const { return ui_; }
  const std::wstring& user_data_folder() const { return user_data_folder_; }
  void controller_opened(Controller* controller);
  void controller_closed(Controller* controller);
  // The browser process fails: every web view is closed and told so, and the environment raises
  // BrowserProcessExited, before them or after.
  void browser_fails(bool exited_first);
  // The next `count` responses the host asks for cannot be made.
  void fail_responses(int count) { response_failures_ = count; }

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status_code, LPCWSTR reason_phrase,
                            LPCWSTR headers, ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override;
  // ICoreWebView2Environment10
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) override;
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerWithOptions(
      HWND parent, ICoreWebView2ControllerOptions* options,
      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  ZARVO_STANDIN_EVENT(NewBrowserVersionAvailable,
                      ICoreWebView2NewBrowserVersionAvailableEventHandler, new_version_)
  ZARVO_STANDIN_EVENT(BrowserProcessExited, ICoreWebView2BrowserProcessExitedEventHandler,
                      process_exited_)

 private:
  ~Environment() override;
  void raise_exited(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind);
  HRESULT create_controller(HWND parent, ICoreWebView2ControllerOptions* options,
                            ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);

  UiThread& ui_;
  std::wstring user_data_folder_;
  int open_controllers_ = 0;
  std::vector<Controller*> controllers_;
  bool browser_exited_ = false;
  // WEBVIEW2_DEFAULT_BACKGROUND_COLOR as the browser process found it when it started.
  std::optional<COREWEBVIEW2_COLOR> background_variable_;
  int response_failures_ = 0;
  EventSource<ICoreWebView2NewBrowserVersionAvailableEventHandler> new_version_{
      "NewBrowserVersionAvailable"};
  EventSource<ICoreWebView2BrowserProcessExitedEventHandler> process_exited_{
      "BrowserProcessExited"};
};

}  // namespace zarvo::standin
