/*
 * Drives a web view through its whole life as a chain of callbacks. The start asks for an
 * environment, whose completion asks for a controller, whose completion sets up settings, filter,
 * handlers and scripts before the first navigation. From then on events drive the code, until a
 * close request closes the controller and the browser's exit releases the environment and leads to
 * the final reference count. Callbacks share the object's members, so each interface is kept until
 * the last step that needs it, and steps are written to the record in the order they happen.
 */
#include "probe.h"

#include <shlwapi.h>

#include <string>

#include "record.h"
#include "text.h"

namespace zarvo::standin {
namespace {

using nlohmann::json;

constexpr wchar_t kStartPage[] = L"https://app.zarvo.test/index.html";
constexpr wchar_t kFilter[] = L"https://app.zarvo.test/*";
// The one address on_resource answers itself; other requests that match kFilter are recorded and
// left without a response.
constexpr std::wstring_view kAnswered = L"https://app.zarvo.test/hello.txt";
constexpr std::string_view kAnswer = "hello from the host";
// The fields run alpha, red, green, blue: opaque, with red 32, green 96 and blue 160.
constexpr COREWEBVIEW2_COLOR kBackground{255, 0x20, 0x60, 0xA0};
// add_scripts tells the first script by its place in this array and waits for as many completions
// as it has entries.
constexpr const wchar_t* kScripts[] = {L"window.zarvoFirst = 1;", L"window.zarvoSecond = 2;"};

// The fields come by value, so adding "step" leaves the caller's object as it was.
void step(const char* name, json fields = json::object()) {
  fields["step"] = name;
  record("probe", fields);
}

// A string the callee allocated, taken over and freed.
std::string taken(LPWSTR text) {
  // The copy has to exist before the buffer is freed, as nothing may read the text afterwards.
  std::string out = utf8(text);
  ::CoTaskMemFree(text);
  return out;
}

// Only the answer matters here: an interface that is given goes to the local pointer and is let go
// on return.
HRESULT query_result(IUnknown* object, const IID& iid) {
  ComPtr<IUnknown> out;
  return object->QueryInterface(iid, reinterpret_cast<void**>(out.put()));
}

}  // namespace

// A callback that runs before the host's call has returned finds inside_call_ still true. The
// thread is compared with the one that constructed the probe, so the probe has to be constructed
// on the UI thread.
json Probe::arrival() const {
  return {{"insideCall", inside_call_}, {"uiThread", ::GetCurrentThreadId() == thread_}};
}

template <typename Interface, const IID& kIid, typename Function>
ComPtr<Interface> Probe::handler(const char* name, Function function) {
  // The functions passed in mostly capture the probe itself, so it must outlive the runtime's use
  // of them.
  const auto made = shell::win32::Callback<Interface, kIid>::make(std::move(function));
  // AddRef and Release answer the count they leave, which COM keeps for tests like this one; the
  // probe's own reference is the one the record holds.
  references_.emplace_back(name, [made] {
    // With one reference in the record and one in the runtime the count is 2: AddRef makes it 3,
    // Release answers 2, and less the record's own that reports 1. A handler the runtime has let
    // go reports 0.
    made->AddRef();
    return made->Release() - 1;
  });
  return made;
}

HRESULT Probe::start(CreateFunction create, const std::wstring& user_data_folder) {
  // The object is born with a count of 1, which is adopted here rather than added to. It stays
  // held until the browser process has exited.
  options_ = ComPtr<ProbeOptions>::adopt(new ProbeOptions());
  const auto done = handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      "CreateCoreWebView2Environment", [this](HRESULT hr, ICoreWebView2Environment* environment) {
        return on_environment(hr, environment);
      });
  // The flag covers just the span of the call, so that a completion delivered from within it is
  // recorded as such.
  inside_call_ = true;
  const HRESULT hr =
      create(nullptr, user_data_folder.c_str(),
             static_cast<ICoreWebView2EnvironmentOptions*>(options_.get()), done.get());
  inside_call_ = false;
  step("createEnvironmentReturned", {{"hr", hresult(hr)}});
  return hr;
}

HRESULT Probe::on_environment(HRESULT hr, ICoreWebView2Environment* environment) {
  json seen = arrival();
  seen["hr"] = hresult(hr);
  // A failed environment ends the message loop with exit code 4 and a failed controller with 5, so
  // the exit code tells which stage failed.
  if (FAILED(hr) || environment == nullptr) {
    step("environmentFailed", seen);
    ::PostQuitMessage(4);
    return S_OK;
  }
  // The pointer is lent for the length of the callback; a reference of the probe's own keeps the
  // environment for building responses and for the exit event.
  environment_ = ComPtr<ICoreWebView2Environment>::share(environment);
  LPWSTR version = nullptr;
  environment->get_BrowserVersionString(&version);
  seen["version"] = taken(version);
  step("environmentCompleted", seen);

  // Registered before a controller is asked for. Its token is a member, because on_process_exited
  // removes the handler long after this function has returned.
  const auto exited = handler<ICoreWebView2BrowserProcessExitedEventHandler,
                              IID_ICoreWebView2BrowserProcessExitedEventHandler>(
      "BrowserProcessExited",
      [this](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs* args) {
        return on_process_exited(args);
      });
  environment_.query<ICoreWebView2Environment5>(IID_ICoreWebView2Environment5)
      ->add_BrowserProcessExited(exited.get(), &exited_token_);

  const auto done = handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      "CreateCoreWebView2Controller", [this](HRESULT result, ICoreWebView2Controller* controller) {
        return on_controller(result, controller);
      });
  inside_call_ = true;
  const HRESULT created = environment_->CreateCoreWebView2Controller(window_, done.get());
  inside_call_ = false;
  step("createControllerReturned", {{"hr", hresult(created)}});
  return S_OK;
}

HRESULT Probe::on_controller(HRESULT hr, ICoreWebView2Controller* controller) {
  json seen = arrival();
  seen["hr"] = hresult(hr);
  step("controllerCompleted", seen);
  if (FAILED(hr) || controller == nullptr) {
    ::PostQuitMessage(5);
    return S_OK;
  }
  // Kept beyond the callback, since on_close_requested has to close it.
  controller_ = ComPtr<ICoreWebView2Controller>::share(controller);
  controller_.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)
      ->put_DefaultBackgroundColor(kBackground);
  RECT client{};
  ::GetClientRect(window_, &client);
  controller_->put_Bounds(client);
  // The steps below all work through webview_, so it has to be fetched first.
  controller_->get_CoreWebView2(webview_.put());
  apply_settings();
  // The web view answers the versions up to ICoreWebView2_22 and no newer one.
  step("newerInterface", {{"hr", hresult(query_result(webview_.get(), IID_ICoreWebView2_23))}});
  // The event for requested resources is raised only for addresses a filter covers. This one takes
  // all kinds of resource, but only requests made by documents, not by workers.
  webview_.query<ICoreWebView2_22>(IID_ICoreWebView2_22)
      ->AddWebResourceRequestedFilterWithRequestSourceKinds(
          kFilter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
          COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
  add_event_handlers();
  // Comes last because it leads to the navigation: settings, filter and handlers must be in place
  // before the first page loads.
  add_scripts();
  return S_OK;
}

void Probe::apply_settings() {
  ComPtr<ICoreWebView2Settings> settings;
  webview_->get_Settings(settings.put());
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_AreDevToolsEnabled(FALSE);
  // Each variable starts as the opposite of the value expected: scripts are on by default,
  // password autosave is off, and the status bar was switched off above. A getter that writes
  // nothing therefore shows up in the record.
  BOOL scripts = FALSE;
  BOOL autosave = TRUE;
  BOOL status_bar = TRUE;
  settings->get_IsScriptEnabled(&scripts);
  settings.query<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4)
      ->get_IsPasswordAutosaveEnabled(&autosave);
  settings->get_IsStatusBarEnabled(&status_bar);
  step("settingsRead", {{"IsScriptEnabled", scripts != FALSE},
                        {"IsPasswordAutosaveEnabled", autosave != FALSE},
                        {"IsStatusBarEnabled", status_bar != FALSE}});
  ComPtr<ICoreWebView2Profile> profile;
  webview_.query<ICoreWebView2_13>(IID_ICoreWebView2_13)->get_Profile(profile.put());
  profile->put_PreferredColorScheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK);
}

void Probe::add_event_handlers() {
  // One token serves all registrations, each overwriting the one before. That is enough because
  // only the last handler added is removed again.
  EventRegistrationToken token{};
  const auto message = handler<ICoreWebView2WebMessageReceivedEventHandler,
                               IID_ICoreWebView2WebMessageReceivedEventHandler>(
      "WebMessageReceived", [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        return on_message(args);
      });
  webview_->add_WebMessageReceived(message.get(), &token);
  const auto resource = handler<ICoreWebView2WebResourceRequestedEventHandler,
                                IID_ICoreWebView2WebResourceRequestedEventHandler>(
      "WebResourceRequested",
      [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        return on_resource(args);
      });
  webview_->add_WebResourceRequested(resource.get(), &token);
  const auto close = handler<ICoreWebView2WindowCloseRequestedEventHandler,
                             IID_ICoreWebView2WindowCloseRequestedEventHandler>(
      "WindowCloseRequested", [this](ICoreWebView2*, IUnknown*) { return on_close_requested(); });
  webview_->add_WindowCloseRequested(close.get(), &token);
  const auto fullscreen = handler<ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                                  IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
      "ContainsFullScreenElementChanged", [this](ICoreWebView2* sender, IUnknown*) {
        // The event's arguments carry no state, so the sender is asked for the new one.
        BOOL contains = FALSE;
        sender->get_ContainsFullScreenElement(&contains);
        json seen = arrival();
        seen["contains"] = contains != FALSE;
        step("fullscreen", seen);
        return S_OK;
      });
  webview_->add_ContainsFullScreenElementChanged(fullscreen.get(), &token);
  const auto certificate = handler<ICoreWebView2ServerCertificateErrorDetectedEventHandler,
                                   IID_ICoreWebView2ServerCertificateErrorDetectedEventHandler>(
      "ServerCertificateErrorDetected",
      [this](ICoreWebView2*, ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
        return on_certificate(args);
      });
  webview_.query<ICoreWebView2_14>(IID_ICoreWebView2_14)
      ->add_ServerCertificateErrorDetected(certificate.get(), &token);
  const auto completed = handler<ICoreWebView2NavigationCompletedEventHandler,
                                 IID_ICoreWebView2NavigationCompletedEventHandler>(
      "NavigationCompleted",
      [this](ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) {
        BOOL success = FALSE;
        args->get_IsSuccess(&success);
        LPWSTR source = nullptr;
        sender->get_Source(&source);
        json seen = arrival();
        seen["success"] = success != FALSE;
        seen["source"] = taken(source);
        step("navigationCompleted", seen);
        return S_OK;
      });
  webview_->add_NavigationCompleted(completed.get(), &token);
  // Added and at once removed: its handler must never be called, and must be let go.
  const auto removed = handler<ICoreWebView2NavigationStartingEventHandler,
                               IID_ICoreWebView2NavigationStartingEventHandler>(
      "NavigationStartingRemoved", [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) {
        // Reaching this leaves a step in the record, which makes a failed removal visible.
        step("removedHandlerCalled");
        return S_OK;
      });
  webview_->add_NavigationStarting(removed.get(), &token);
  // Must directly follow its add: another registration in between would overwrite the token and
  // the wrong one would be used here.
  webview_->remove_NavigationStarting(token);
}

void Probe::add_scripts() {
  for (const wchar_t* script : kScripts) {
    // Compares addresses, not text: true only for the first array entry.
    const bool first = script == kScripts[0];
    const auto done = handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                              IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        first ? "AddScriptToExecuteOnDocumentCreated1" : "AddScriptToExecuteOnDocumentCreated2",
        [this](HRESULT hr, LPCWSTR id) {
          json seen = arrival();
          seen["hr"] = hresult(hr);
          seen["id"] = utf8(id);
          step("scriptAdded", seen);
          // Each completion counts, whatever its result. With two scripts the counter goes to 1,
          // then 2, and the second completion navigates. The early mode still counts but does not
          // navigate here, so there is one navigation either way.
          if (++scripts_done_ == static_cast<int>(std::size(kScripts)) && !navigate_early_) {
            navigate();
          }
          return S_OK;
        });
    inside_call_ = true;
    webview_->AddScriptToExecuteOnDocumentCreated(script, done.get());
    inside_call_ = false;
  }
  // The early mode goes ahead as soon as both registrations have been asked for, whether or not
  // their completions have arrived.
  if (navigate_early_) {
    navigate();
  }
}

void Probe::navigate() {
  // Navigate runs while the arguments are being built, so anything recorded during that call
  // stands before this step.
  step("navigate", {{"hr", hresult(webview_->Navigate(kStartPage))}});
}

HRESULT Probe::on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR source = nullptr;
  args->get_Source(&source);
  LPWSTR text = nullptr;
  // Succeeds only if the page posted a string, which decides the form of the reply. The text is
  // taken over on success alone.
  const HRESULT as_string = args->TryGetWebMessageAsString(&text);
  json seen = arrival();
  seen["source"] = taken(source);
  seen["stringHr"] = hresult(as_string);
  if (SUCCEEDED(as_string)) {
    // A posted string "hi" is answered with "echo: hi".
    const std::wstring echo = L"echo: " + wide(taken(text));
    seen["postHr"] = hresult(webview_->PostWebMessageAsString(echo.c_str()));
  } else {
    LPWSTR json_text = nullptr;
    args->get_WebMessageAsJson(&json_text);
    // The message is already JSON text, so it is set in without quotes: {"a":1} comes back as
    // {"got":{"a":1}}.
    const std::wstring reply = L"{\"got\":" + wide(taken(json_text)) + L"}";
    seen["postHr"] = hresult(webview_->PostWebMessageAsJson(reply.c_str()));
  }
  step("message", seen);
  return S_OK;
}

HRESULT Probe::on_resource(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  args->get_Request(request.put());
  LPWSTR uri = nullptr;
  request->get_Uri(&uri);
  const std::wstring wanted = wide(taken(uri));
  step("resourceRequested", {{"uri", utf8(wanted)}});
  // The whole address must match, so the same one with a query string is not answered. Returning
  // without a response lets the request go its normal way.
  if (wanted != kAnswered) {
    return S_OK;
  }
  // The new stream arrives with a reference for the caller, hence adopt; it holds its own copy of
  // the bytes.
  const auto body = ComPtr<IStream>::adopt(::SHCreateMemStream(
      reinterpret_cast<const BYTE*>(kAnswer.data()), static_cast<UINT>(kAnswer.size())));
  ComPtr<ICoreWebView2WebResourceResponse> response;
  environment_->CreateWebResourceResponse(
      body.get(), 200, L"OK", L"Content-Type: text/plain; charset=utf-8", response.put());
  return args->put_Response(response.get());
}

HRESULT Probe::on_certificate(ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
  COREWEBVIEW2_WEB_ERROR_STATUS status{};
  args->get_ErrorStatus(&status);
  ComPtr<ICoreWebView2Certificate> certificate;
  args->get_ServerCertificate(certificate.put());
  LPWSTR pem = nullptr;
  certificate->ToPemEncoding(&pem);
  ComPtr<ICoreWebView2StringCollection> chain;
  certificate->get_PemEncodedIssuerCertificateChain(chain.put());
  UINT32 count = 0;
  chain->get_Count(&count);
  json seen = arrival();
  seen["status"] = static_cast<int>(status);
  seen["pem"] = taken(pem);
  seen["chainLength"] = count;
  step("certificate", seen);
  // Answered later, from the message loop, as a host that asks the viewer first would.
  certificate_args_ = ComPtr<ICoreWebView2ServerCertificateErrorDetectedEventArgs>::share(args);
  // Without a deferral the runtime would act on the arguments as soon as this handler returns,
  // before an action has been chosen.
  args->GetDeferral(certificate_deferral_.put());
  ::PostMessageW(window_, kCompleteCertificate, 0, 0);
  return S_OK;
}

void Probe::complete_certificate() {
  // Nothing is pending before a certificate event or after its answer, and then the call does
  // nothing.
  if (!certificate_args_) {
    return;
  }
  // The action has to be set before Complete, which tells the runtime that the arguments are ready
  // to be read.
  const HRESULT put =
      certificate_args_->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW);
  const HRESULT completed = certificate_deferral_->Complete();
  step("certificateCompleted", {{"putHr", hresult(put)}, {"completeHr", hresult(completed)}});
  // Letting both go frees the event's objects and makes a second call return early.
  certificate_deferral_.reset();
  certificate_args_.reset();
}

HRESULT Probe::on_close_requested() {
  step("closeRequested", arrival());
  // Close runs before its step is written, and before the pointers are dropped. The environment is
  // kept, because the browser's exit is still to be reported through it.
  step("closed", {{"hr", hresult(controller_->Close())}});
  webview_.reset();
  controller_.reset();
  return S_OK;
}

void Probe::finish() {
  // By now no event is being raised, which would hold its handler for the call.
  json references = json::object();
  // The names become keys of one object, so each handler needs a name of its own; a repeated one
  // would replace the earlier count.
  for (const auto& [name, others] : references_) {
    references[name] = others();
  }
  step("references", {{"others", references}});
  ::DestroyWindow(window_);
}

HRESULT Probe::on_process_exited(ICoreWebView2BrowserProcessExitedEventArgs* args) {
  COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind{};
  args->get_BrowserProcessExitKind(&kind);
  json seen = arrival();
  seen["kind"] = static_cast<int>(kind);
  step("browserProcessExited", seen);
  // The handler is removed while the environment is still held. The final count is then posted as
  // a message instead of being made here, since this very handler is still in use during the call.
  environment_.query<ICoreWebView2Environment5>(IID_ICoreWebView2Environment5)
      ->remove_BrowserProcessExited(exited_token_);
  environment_.reset();
  options_.reset();
  ::PostMessageW(window_, kFinish, 0, 0);
  return S_OK;
}

}  // namespace zarvo::standin
