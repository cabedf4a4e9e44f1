/*
 * Makes controllers and response objects for the host and tracks when the browser process should
 * count as ended. Creating a controller takes two stages: create_controller checks the request and
 * settles the background, then a task queued on the UI thread makes the controller and calls the
 * host's handler. Controllers report back through controller_opened and controller_closed.
 * open_controllers_ also counts requests still queued, while controllers_ lists just the existing
 * ones; when closing brings the count to zero, the exit event is queued.
 */
#include "environment.h"

#include <algorithm>

#include "browser_version.h"
#include "controller.h"
#include "controller_options.h"
#include "event_args.h"
#include "record.h"
#include "resources.h"
#include "text.h"

namespace zarvo::standin {
namespace {

// A test makes the controller's creation fail, as the runtime does when it cannot open the
// profile, by naming the call in ZARVO_STANDIN_FAIL.
bool creation_fails(std::wstring_view call) {
  // The whole value must match, so naming CreateCoreWebView2Controller does not also fail the
  // WithOptions call, whose name begins the same way.
  const wchar_t* named = _wgetenv(L"ZARVO_STANDIN_FAIL");
  return named != nullptr && call == named;
}

// The interfaces the runtime of this test has not got yet, as ZARVO_STANDIN_LACKS names them.
bool lacks(std::wstring_view interface_name) {
  // A substring search, so the variable can list several names with any separator; a longer name
  // that contains this one matches too.
  const wchar_t* named = _wgetenv(L"ZARVO_STANDIN_LACKS");
  return named != nullptr && std::wstring_view(named).find(interface_name) != std::wstring::npos;
}

nlohmann::json color_record(const COREWEBVIEW2_COLOR& c) {
  return {{"a", c.A}, {"r", c.R}, {"g", c.G}, {"b", c.B}};
}

}  // namespace

// The background variable is read once, here; a later change reaches only environments made
// afterwards.
Environment::Environment(UiThread& ui, std::wstring user_data_folder)
    : ui_(ui),
      user_data_folder_(std::move(user_data_folder)),
      background_variable_(background_variable()) {}

HRESULT Environment::QueryInterface(REFIID iid, void** out) {
  // A null out is left to the base class. COM wants the out pointer cleared on failure, and a host
  // refused here can still use CreateCoreWebView2Controller.
  if (out != nullptr && iid == IID_ICoreWebView2Environment10 &&
      lacks(L"ICoreWebView2Environment10")) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  return ComObject<EnvironmentStubs>::QueryInterface(iid, out);
}

Environment::~Environment() {
  record("destroyed", {{"object", "Environment"}});
}

HRESULT Environment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  return create_controller(parent, nullptr, handler);
}

HRESULT Environment::CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) {
  if (const HRESULT hr = on_thread(ui_.id(), "CreateCoreWebView2ControllerOptions"); FAILED(hr)) {
    return hr;
  }
  return hand_out(make<ControllerOptions>(), options);
}

HRESULT Environment::CreateCoreWebView2ControllerWithOptions(
    HWND parent, ICoreWebView2ControllerOptions* options,
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  return create_controller(parent, options, handler);
}

// Serves both creation methods; null options mean the plain one. Refusals found at once are
// returned without calling the handler. Once the request is accepted the result is S_OK, and
// success or failure reaches the host through the handler.
HRESULT Environment::create_controller(
    HWND parent, ICoreWebView2ControllerOptions* options,
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  if (const HRESULT hr = on_thread(ui_.id(), "CreateCoreWebView2Controller"); FAILED(hr)) {
    return hr;
  }
  if (handler == nullptr) {
    return E_POINTER;
  }
  if (!::IsWindow(parent)) {
    return E_INVALIDARG;
  }
  if (browser_exited_) {
    // Its browser process is gone: nothing of the environment can be made any more.
    record("afterBrowserExit", {{"method", "CreateCoreWebView2Controller"}});
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  // The colour the view shows from its first frame: the variable, when set, overrides the
  // options; without either it is white.
  COREWEBVIEW2_COLOR background{255, 255, 255, 255};
  const char* from = "default";
  nlohmann::json options_color = nullptr;
  if (const auto options3 =
          ComPtr<ICoreWebView2ControllerOptions>::share(options)
              .query<ICoreWebView2ControllerOptions3>(IID_ICoreWebView2ControllerOptions3)) {
    COREWEBVIEW2_COLOR given{};
    // ControllerOptions answers white when the host put no colour, so "options" in the record does
    // not prove that the host chose one.
    if (SUCCEEDED(options3->get_DefaultBackgroundColor(&given))) {
      options_color = color_record(given);
      background = given;
      from = "options";
    }
  }
  // With red in the options and "FF0000FF" in the variable the view starts opaque blue; the record
  // keeps the red as optionsBackground.
  if (background_variable_) {
    background = *background_variable_;
    from = "variable";
  }
  record("controller", {{"parent", reinterpret_cast<std::uintptr_t>(parent)},
                        {"withOptions", options != nullptr},
                        {"optionsBackground", options_color},
                        {"background", color_record(background)},
                        {"backgroundFrom", from}});
  // Counted at the request, not when the controller is made: if the only open controller closes
  // while this one waits, the count goes from 2 to 1 and no exit is announced.
  ++open_controllers_;
  // The queued task holds references to the environment and the handler, so both last until it has
  // run, even if the host lets go of them.
  const auto self = ComPtr<Environment>::share(this);
  const auto done =
      ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
  if (creation_fails(options != nullptr ? L"CreateCoreWebView2ControllerWithOptions"
                                        : L"CreateCoreWebView2Controller")) {
    ui_.post([self, done] {
      // No controller was made that could report its closing, so the count is taken back here.
      --self->open_controllers_;
      record("completion",
             {{"name", "CreateCoreWebView2Controller"}, {"hr", hresult(E_ACCESSDENIED)}});
      done->Invoke(E_ACCESSDENIED, nullptr);
    });
    return S_OK;
  }
  ui_.post([self, done, parent, background] {
    const auto controller = make<Controller>(self, parent, background);
    record("completion", {{"name", "CreateCoreWebView2Controller"}, {"hr", hresult(S_OK)}});
    // The task's own reference ends with it, so the host must take one during Invoke to keep the
    // controller.
    done->Invoke(S_OK, controller.get());
  });
  return S_OK;
}

void Environment::controller_opened(Controller* controller) {
  // Not an owning pointer: the controller already holds a reference to the environment, and one in
  // return would keep both alive for good.
  controllers_.push_back(controller);
}

void Environment::controller_closed(Controller* controller) {
  std::erase(controllers_, controller);
  // After a browser failure the count is left alone and no normal exit follows. Otherwise only the
  // step from 1 to 0 goes on.
  if (browser_exited_ || --open_controllers_ > 0) {
    return;
  }
  // The browser process ends once nothing of it is in use; the event comes afterwards.
  const auto self = ComPtr<Environment>::share(this);
  // The closing controller may be in its destructor and about to drop its reference; self keeps
  // the environment until the event is raised.
  ui_.post([self] { self->raise_exited(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL); });
}

void Environment::raise_exited(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind) {
  record("browserProcessExited", {{"kind", static_cast<int>(kind)}});
  const auto args = make<ProcessExitedArgs>(kind);
  process_exited_.raise(this, args.get());
}

HRESULT Environment::CreateWebResourceResponse(IStream* content, int status_code,
                                               LPCWSTR reason_phrase, LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** response) {
  if (response == nullptr) {
    return E_POINTER;
  }
  // After fail_responses(2) the next two calls fail and the third succeeds. A call with a null
  // response pointer was turned away above and uses up none of them.
  if (response_failures_ > 0) {
    --response_failures_;
    record("responseFailed", {{"status", status_code}});
    return E_OUTOFMEMORY;
  }
  return hand_out(make<ResourceResponse>(content, status_code, utf8(reason_phrase), utf8(headers)),
                  response);
}

HRESULT Environment::get_BrowserVersionString(LPWSTR* version) {
  return co_task_copy(browser_version(), version);
}

}  // namespace zarvo::standin
