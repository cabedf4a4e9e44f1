#pragma once

// A window's WebView2 web view, made and set up from the window entry.

#include <windows.h>

#include <WebView2.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/app_state.h"
#include "shell/engine_recovery.h"
#include "shell/shell_error.h"
#include "shell/win32/com.h"
#include "shell/win32/environment_options.h"
#include "shell/win32/full_screen.h"
#include "shell/win32/loader.h"
#include "shell/win32/process_failure.h"
#include "shell/window_plan.h"

namespace zarvo::shell::win32 {

// The web view that fills a window's client area: its browser environment, controller and view,
// and everything the program sets on them. Lives on the main thread. Its making, settings and
// event wiring are in web_view_host.cpp; each concern the handlers serve has a file of its own,
// named as the GTK backend names it.
class WebViewHost : public std::enable_shared_from_this<WebViewHost> {
 public:
  // Creates the environment and the web view in `window`, sets everything up that must be in
  // place before the first page and navigates to the plan's start address. Runs the message
  // loop until the web view exists or a step failed; the error names the call and its result,
  // and is of kind kNoRuntime where the loader found no runtime that the target version allows.
  [[nodiscard]] static std::expected<std::shared_ptr<WebViewHost>, ShellError> create(
      AppState& state, std::string label, WindowPlan plan, EnvironmentSettings environment,
      HWND window, std::optional<std::filesystem::path> data_folder, Loader loader);

  WebViewHost(AppState& state, std::string label, WindowPlan plan, EnvironmentSettings environment,
              HWND window, std::optional<std::filesystem::path> data_folder, Loader loader);
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;
  ~WebViewHost();

  // The window's client area changed size or the window moved.
  void fit();
  void parent_moved();
  void focus();

  // The hand-over to an installer (handover.cpp). Lets go of the controller and the environment
  // so that the runtime writes the profile and its processes end; `done` runs on the main thread
  // once they have, or after a bounded wait.
  void release(std::function<void()> done);
  // Makes the web view again after release(), on the page it showed.
  void restore();

 private:
  [[nodiscard]] std::expected<void, ShellError> run_creation(const std::string& address);
  // Starts creation and returns; the runtime's completions carry it on.
  void begin_creation(const std::string& address);
  // The first failure ends creation, naming the call.
  void fail(std::string call, HRESULT hr,
            ShellError::Kind kind = ShellError::Kind::kWindowCreation);
  void environment_failed(HRESULT hr);
  bool succeeded(std::string call, HRESULT hr);
  HRESULT on_environment(HRESULT hr, ICoreWebView2Environment* environment);
  HRESULT on_controller(HRESULT hr, ICoreWebView2Controller* controller);
  HRESULT apply_settings();
  HRESULT connect_events();
  void add_script();
  void navigate();
  void close_view();

  HRESULT on_full_screen_changed();

  // The bridge's transport (bridge_transport.cpp): a page's message to the bridge handler, and
  // its answer back to the document that asked.
  HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);

  // The local pages (local_scheme.cpp): the filter that brings every request for the local origin
  // here, and the answers.
  HRESULT serve_local_pages();
  HRESULT on_resource_request(ICoreWebView2WebResourceRequestedEventArgs* args);
  // The response to a request for the local origin, or a failure to make it.
  HRESULT local_response(ICoreWebView2WebResourceRequestedEventArgs* args,
                         ComPtr<ICoreWebView2WebResourceResponse>& response);

  // The build's extra certificate authority (certificate_trust.cpp), in demo and test builds.
  HRESULT trust_extra_ca();
  HRESULT on_certificate_error(ICoreWebView2ServerCertificateErrorDetectedEventArgs* args);

  // How long the host waits for a browser process to end before it goes on: the hand-over to an
  // installer, and a new browser on the same data folder.
  static constexpr UINT kBrowserExitWaitMs = 5000;

  // The runtime's processes failing, and the way back (process_failure.cpp).
  struct BrowserExit {
    bool exited = false;
    // What waits for the exit, and the environment kept until it comes.
    std::function<void()> then;
    ComPtr<ICoreWebView2Environment5> keep;
  };
  void watch_browser_exit();
  // Lets go of the environment and runs `then` on the main thread once its browser process has
  // ended, or after kBrowserExitWaitMs, whichever comes first.
  void after_browser_exit(std::function<void()> then);
  HRESULT connect_recovery();
  void on_source_changed();
  HRESULT on_process_failed(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args);
  void recreate(Recovery recovery, const std::string& address);
  void show_error_page(const std::string& address);
  HRESULT on_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args);
  void retry();

  AppState& state_;
  std::string label_;
  WindowPlan plan_;
  HWND window_;
  std::optional<std::filesystem::path> data_folder_;
  EnvironmentSettings environment_settings_;
  Loader loader_;

  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;

  // Creation in progress: where it is going, and how it ended.
  std::string address_;
  bool created_ = false;
  std::optional<ShellError> error_;
  // The call the controller is made with, for the report when it fails.
  const char* controller_call_ = "CreateCoreWebView2Controller";
  // The background colour in the runtime's variable while the view is made, for a runtime
  // without the controller's creation options: its browser process reads it when it starts.
  std::optional<ScopedVariable> background_variable_;
  // The answer for a request of the local origin when no other can be made: made with the view,
  // so that no request for the local origin ever goes on to the network.
  ComPtr<ICoreWebView2WebResourceResponse> not_found_;
  // Creation is waited for in a loop of its own (at start-up and after an installer's start).
  bool waiting_ = false;
  // A view made again after the engine kept dying opens on the error page.
  bool error_page_on_creation_ = false;

  // A new document for every page load: an answer meant for an earlier one is not delivered.
  std::uint64_t document_ = 0;
  // Set while the web view is let go of for an installer.
  bool released_for_exit_ = false;
  // The address of the page shown, kept as it changes: a view that failed can no longer tell.
  std::string shown_address_;
  FullScreen full_screen_;

  EngineRecovery recovery_;
  UnresponsiveWatch unresponsive_;
  std::shared_ptr<BrowserExit> browser_exit_;
  // The client's error page is up in place of the shown address, which kept failing.
  bool error_page_ = false;
};

}  // namespace zarvo::shell::win32
