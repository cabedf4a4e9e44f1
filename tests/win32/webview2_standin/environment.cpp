#include "environment.h"

#include <algorithm>

#include "controller.h"
#include "event_args.h"
#include "record.h"
#include "resources.h"
#include "text.h"

namespace zarvo::standin {
namespace {

// A test makes the controller's creation fail, as the runtime does when it cannot open the
// profile, by naming the call in ZARVO_STANDIN_FAIL.
bool creation_fails(std::wstring_view call) {
  const wchar_t* named = _wgetenv(L"ZARVO_STANDIN_FAIL");
  return named != nullptr && call == named;
}

}  // namespace

Environment::Environment(UiThread& ui, std::wstring user_data_folder)
    : ui_(ui), user_data_folder_(std::move(user_data_folder)) {}

Environment::~Environment() {
  record("destroyed", {{"object", "Environment"}});
}

HRESULT Environment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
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
  record("controller", {{"parent", reinterpret_cast<std::uintptr_t>(parent)}});
  ++open_controllers_;
  const auto self = ComPtr<Environment>::share(this);
  const auto done =
      ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
  if (creation_fails(L"CreateCoreWebView2Controller")) {
    ui_.post([self, done] {
      --self->open_controllers_;
      record("completion",
             {{"name", "CreateCoreWebView2Controller"}, {"hr", hresult(E_ACCESSDENIED)}});
      done->Invoke(E_ACCESSDENIED, nullptr);
    });
    return S_OK;
  }
  ui_.post([self, done, parent] {
    const auto controller = make<Controller>(self, parent);
    record("completion", {{"name", "CreateCoreWebView2Controller"}, {"hr", hresult(S_OK)}});
    done->Invoke(S_OK, controller.get());
  });
  return S_OK;
}

void Environment::controller_opened(Controller* controller) {
  controllers_.push_back(controller);
}

void Environment::controller_closed(Controller* controller) {
  std::erase(controllers_, controller);
  if (browser_exited_ || --open_controllers_ > 0) {
    return;
  }
  // The browser process ends once nothing of it is in use; the event comes afterwards.
  const auto self = ComPtr<Environment>::share(this);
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
  return hand_out(make<ResourceResponse>(content, status_code, utf8(reason_phrase), utf8(headers)),
                  response);
}

HRESULT Environment::get_BrowserVersionString(LPWSTR* version) {
  return co_task_copy(kBrowserVersion, version);
}

}  // namespace zarvo::standin
