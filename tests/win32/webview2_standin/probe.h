#pragma once

// The probe's host: what the client's web view host does with the runtime, step by step, each
// step and what it saw appended to the runtime's record as {"event":"probe","step":...}.

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "com.h"
#include "probe_com.h"

namespace zarvo::standin {

using CreateFunction =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// Messages of the probe's window that the host posts to itself.
inline constexpr UINT kCompleteCertificate = WM_APP + 1;
inline constexpr UINT kFinish = WM_APP + 2;

class Probe {
 public:
  // `navigate_early`: navigate without waiting for the scripts' registration, a host's mistake.
  Probe(HWND window, bool navigate_early)
      : window_(window), navigate_early_(navigate_early), thread_(::GetCurrentThreadId()) {}

  HRESULT start(CreateFunction create, const std::wstring& user_data_folder);
  // The deferred answer to a bad certificate, given from a later turn of the message loop.
  void complete_certificate();
  // Once everything is let go: records how many references the runtime still holds on each
  // handler the probe made, and ends.
  void finish();

 private:
  // Where a completion or event arrived: on the UI thread, and not inside a call of the host's.
  nlohmann::json arrival() const;
  template <typename Interface, const IID& kIid, typename Function>
  ComPtr<Interface> handler(const char* name, Function function);

  HRESULT on_environment(HRESULT hr, ICoreWebView2Environment* environment);
  HRESULT on_controller(HRESULT hr, ICoreWebView2Controller* controller);
  void apply_settings();
  void add_event_handlers();
  void add_scripts();
  void navigate();
  HRESULT on_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_resource(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_certificate(ICoreWebView2ServerCertificateErrorDetectedEventArgs* args);
  HRESULT on_close_requested();
  HRESULT on_process_exited(ICoreWebView2BrowserProcessExitedEventArgs* args);

  HWND window_;
  bool navigate_early_;
  DWORD thread_;
  bool inside_call_ = false;
  int scripts_done_ = 0;
  ComPtr<ProbeOptions> options_;
  ComPtr<ICoreWebView2Environment> environment_;
  EventRegistrationToken exited_token_{};
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  ComPtr<ICoreWebView2ServerCertificateErrorDetectedEventArgs> certificate_args_;
  ComPtr<ICoreWebView2Deferral> certificate_deferral_;
  // Every handler made, by name, with how many references others hold on it.
  std::vector<std::pair<std::string, std::function<ULONG()>>> references_;
};

}  // namespace zarvo::standin
