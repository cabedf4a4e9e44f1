#pragma once

// The browser environment the host gets from the loader: it makes controllers and response
// objects and reports its version; when the last of its controllers is closed, its browser
// process counts as exited. A test can make that process fail instead, which closes every
// controller and web view of the environment at once.

#include <string>
#include <vector>

#include "com.h"
#include "events.h"
#include "standin_stubs.h"
#include "ui_thread.h"

namespace zarvo::standin {

// The version the stand-in reports, as its version resource does: the loader takes it from there.
inline constexpr std::wstring_view kBrowserVersion = L"" ZARVO_STANDIN_VERSION;

class Controller;

class Environment final : public ComObject<EnvironmentStubs> {
 public:
  Environment(UiThread& ui, std::wstring user_data_folder);

  UiThread& ui() const { return ui_; }
  const std::wstring& user_data_folder() const { return user_data_folder_; }
  void controller_opened(Controller* controller);
  void controller_closed(Controller* controller);
  // The browser process fails: every web view is closed and told so, and the environment raises
  // BrowserProcessExited, before them or after.
  void browser_fails(bool exited_first);

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status_code, LPCWSTR reason_phrase,
                            LPCWSTR headers, ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override;
  ZARVO_STANDIN_EVENT(NewBrowserVersionAvailable,
                      ICoreWebView2NewBrowserVersionAvailableEventHandler, new_version_)
  ZARVO_STANDIN_EVENT(BrowserProcessExited, ICoreWebView2BrowserProcessExitedEventHandler,
                      process_exited_)

 private:
  ~Environment() override;
  void raise_exited(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind);

  UiThread& ui_;
  std::wstring user_data_folder_;
  int open_controllers_ = 0;
  std::vector<Controller*> controllers_;
  bool browser_exited_ = false;
  EventSource<ICoreWebView2NewBrowserVersionAvailableEventHandler> new_version_{
      "NewBrowserVersionAvailable"};
  EventSource<ICoreWebView2BrowserProcessExitedEventHandler> process_exited_{
      "BrowserProcessExited"};
};

}  // namespace zarvo::standin
