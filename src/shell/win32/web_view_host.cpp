// The making of a window's web view: the environment, the controller, the settings and the event
// handlers, up to the first navigation.

#include "shell/win32/web_view_host.h"

#include <utility>

#include "base/win32/text.h"
#include "shell/platform.h"
#include "shell/win32/handover.h"

namespace zarvo::shell::win32 {
namespace {

using base::win32::narrow;
using base::win32::wide;

// Each alias below names an interface twice, as a type and as its IID; the two must belong
// together, because COM identifies the handler by the IID.
template <typename Interface, const IID& kIid>
using Handler = Callback<Interface, kIid>;

using EnvironmentDone = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>;
using ControllerDone = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                               IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>;
using ScriptDone = Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                           IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>;
using MessageReceived = Handler<ICoreWebView2WebMessageReceivedEventHandler,
                                IID_ICoreWebView2WebMessageReceivedEventHandler>;
using ResourceRequested = Handler<ICoreWebView2WebResourceRequestedEventHandler,
                                  IID_ICoreWebView2WebResourceRequestedEventHandler>;
using CloseRequested = Handler<ICoreWebView2WindowCloseRequestedEventHandler,
                               IID_ICoreWebView2WindowCloseRequestedEventHandler>;
using FullScreenChanged = Handler<ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                                  IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler>;
using ContentLoading =
    Handler<ICoreWebView2ContentLoadingEventHandler, IID_ICoreWebView2ContentLoadingEventHandler>;

COREWEBVIEW2_COLOR web_view_color(const config::Color& c) {
  return COREWEBVIEW2_COLOR{c.alpha, c.red, c.green, c.blue};
}

// What runs at the creation of every document, as one script: the bridge, then the services'
// scripts in the order they were registered. The runtime keeps no order between scripts added
// one by one (child frames have been seen to run them otherwise), and a service's script does
// nothing without the bridge before it. Each part is its own statement, whatever its last line.
std::wstring document_script(const AppState& state) {
  std::string script = state.bridge_script;
  for (const auto& service : state.services) {
    const std::string& part = service.page_script;
    if (part.empty()) {
      continue;
    }
    if (!script.empty()) {
      script += "\n;\n";
    }
    script += part;
  }
  return wide(script);
}

COREWEBVIEW2_PREFERRED_COLOR_SCHEME color_scheme(const std::optional<config::Theme>& theme) {
  // No configured theme means the page follows the system's light or dark setting.
  if (!theme) {
    return COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO;
  }
  return *theme == config::Theme::kDark ? COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK
                                        : COREWEBVIEW2_PREFERRED_COLOR_SCHEME_LIGHT;
}

}  // namespace

WebViewHost::WebViewHost(AppState& state, std::string label, WindowPlan plan,
                         EnvironmentSettings environment, HWND window,
                         std::optional<std::filesystem::path> data_folder, Loader loader)
    : state_(state),
      label_(std::move(label)),
      plan_(std::move(plan)),
      window_(window),
      data_folder_(std::move(data_folder)),
      environment_settings_(std::move(environment)),
      loader_(loader) {}

// Closes the controller explicitly when the last reference goes; after an earlier close_view this
// does nothing.
WebViewHost::~WebViewHost() {
  close_view();
}

std::expected<std::shared_ptr<WebViewHost>, ShellError> WebViewHost::create(
    AppState& state, std::string label, WindowPlan plan, EnvironmentSettings environment,
    HWND window, std::optional<std::filesystem::path> data_folder, Loader loader) {
  auto host =
      std::make_shared<WebViewHost>(state, std::move(label), std::move(plan),
                                    std::move(environment), window, std::move(data_folder), loader);
  const std::string start = host->plan_.start_address;
  if (auto made = host->run_creation(start); !made) {
    return std::unexpected(made.error());
  }
  enrol_for_handover(host);
  return host;
}

void WebViewHost::begin_creation(const std::string& address) {
  address_ = address;
  created_ = false;
  error_.reset();
  error_page_ = false;
  // Set before the runtime starts its browser process, which takes its environment then; the
  // creation options below carry the same colour where the runtime has them.
  background_variable_.reset();
  if (plan_.page_background) {
    background_variable_.emplace(kDefaultBackgroundVariable,
                                 background_variable_value(web_view_color(*plan_.page_background)));
  }
  const auto options = make_environment_options(environment_settings_);
  // The completion holds the host only weakly: a host that goes away meanwhile is not revived.
  std::weak_ptr<WebViewHost> weak = weak_from_this();
  const auto done = EnvironmentDone::make([weak](HRESULT hr, ICoreWebView2Environment* env) {
    auto self = weak.lock();
    return self ? self->on_environment(hr, env) : S_OK;
  });
  const std::wstring folder = data_folder_ ? data_folder_->native() : std::wstring();
  const HRESULT hr = loader_.create_environment(data_folder_ ? folder.c_str() : nullptr,
                                                options.get(), done.get());
  if (FAILED(hr)) {
    environment_failed(hr);
  }
}

void WebViewHost::environment_failed(HRESULT hr) {
  // What the loader answers when it finds no runtime that the target version allows.
  fail("CreateCoreWebView2EnvironmentWithOptions", hr,
       hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? ShellError::Kind::kNoRuntime
                                                      : ShellError::Kind::kWindowCreation);
}

std::expected<void, ShellError> WebViewHost::run_creation(const std::string& address) {
  begin_creation(address);
  // The start-up hook must find the web view in place, so creation is waited for here, with the
  // window's messages and the runtime's completions going on meanwhile.
  waiting_ = true;
  const auto done_waiting = [this] { waiting_ = false; };
  MSG message{};
  while (!created_ && !error_) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      done_waiting();
      // The window was closed while the web view was on its way: the program ends as usual.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      close_view();
      return {};
    }
    if (got < 0) {
      done_waiting();
      return std::unexpected(
          ShellError{ShellError::Kind::kWindowCreation,
                     "the message loop failed: " + base::win32::error_text(::GetLastError())});
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  done_waiting();
  if (error_) {
    close_view();
    return std::unexpected(*error_);
  }
  return {};
}

// Lets setup code test a call and record its failure in one expression; call is the name that
// appears in the error text.
bool WebViewHost::succeeded(std::string call, HRESULT hr) {
  if (FAILED(hr)) {
    fail(std::move(call), hr);
  }
  return SUCCEEDED(hr);
}

void WebViewHost::fail(std::string call, HRESULT hr, ShellError::Kind kind) {
  if (error_) {
    return;
  }
  background_variable_.reset();
  error_ =
      ShellError{kind, "could not create the web view: " + call + " failed: " + hresult_text(hr)};
  if (!waiting_) {
    // A view made again while the program runs has no one to report to: what was made of it
    // goes, once the runtime's call has returned, and the window stays dark and empty.
    std::weak_ptr<WebViewHost> weak = weak_from_this();
    platform::post_to_main([weak] {
      if (auto self = weak.lock(); self && self->error_) {
        self->close_view();
      }
    });
  }
}

HRESULT WebViewHost::on_environment(HRESULT hr, ICoreWebView2Environment* environment) {
  if (FAILED(hr) || environment == nullptr) {
    environment_failed(FAILED(hr) ? hr : E_POINTER);
    return S_OK;
  }
  environment_ = ComPtr<ICoreWebView2Environment>::share(environment);
  watch_browser_exit();
  std::weak_ptr<WebViewHost> weak = weak_from_this();
  const auto done = ControllerDone::make([weak](HRESULT result, ICoreWebView2Controller* c) {
    auto self = weak.lock();
    return self ? self->on_controller(result, c) : S_OK;
  });
  // The background colour in the creation options is there from the view's first frame: set
  // on the controller afterwards, the runtime's white shows until then.
  const auto environment10 =
      environment_.query<ICoreWebView2Environment10>(IID_ICoreWebView2Environment10);
  if (!environment10 || !plan_.page_background) {
    controller_call_ = "CreateCoreWebView2Controller";
    if (const HRESULT made = environment_->CreateCoreWebView2Controller(window_, done.get());
        FAILED(made)) {
      fail(controller_call_, made);
    }
    return S_OK;
  }
  ComPtr<ICoreWebView2ControllerOptions> options;
  if (const HRESULT got = environment10->CreateCoreWebView2ControllerOptions(options.put());
      FAILED(got) || !options) {
    fail("ICoreWebView2Environment10::CreateCoreWebView2ControllerOptions",
         FAILED(got) ? got : E_POINTER);
    return S_OK;
  }
  // Older runtimes have the options without the colour: the variable set above stands in.
  if (const auto options3 =
          options.query<ICoreWebView2ControllerOptions3>(IID_ICoreWebView2ControllerOptions3)) {
    if (!succeeded("ICoreWebView2ControllerOptions3::put_DefaultBackgroundColor",
                   options3->put_DefaultBackgroundColor(web_view_color(*plan_.page_background)))) {
      return S_OK;
    }
  }
  controller_call_ = "CreateCoreWebView2ControllerWithOptions";
  if (const HRESULT made = environment10->CreateCoreWebView2ControllerWithOptions(
          window_, options.get(), done.get());
      FAILED(made)) {
    fail(controller_call_, made);
  }
  return S_OK;
}

HRESULT WebViewHost::on_controller(HRESULT hr, ICoreWebView2Controller* controller) {
  if (FAILED(hr) || controller == nullptr) {
    fail(controller_call_, FAILED(hr) ? hr : E_POINTER);
    return S_OK;
  }
  // The browser process has its environment by now; what this program starts later need not.
  background_variable_.reset();
  controller_ = ComPtr<ICoreWebView2Controller>::share(controller);
  if (const HRESULT got = controller_->get_CoreWebView2(view_.put()); FAILED(got) || !view_) {
    fail("ICoreWebView2Controller::get_CoreWebView2", FAILED(got) ? got : E_POINTER);
    return S_OK;
  }
  fit();
  if (FAILED(apply_settings()) || FAILED(connect_events())) {
    return S_OK;
  }
  add_script();
  return S_OK;
}

HRESULT WebViewHost::apply_settings() {
  ComPtr<ICoreWebView2Settings> settings;
  if (!succeeded("ICoreWebView2::get_Settings", view_->get_Settings(settings.put()))) {
    return E_FAIL;
  }
  const auto s4 = settings.query<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4);
  const auto s5 = settings.query<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5);
  const auto s6 = settings.query<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6);
  const auto s9 = settings.query<ICoreWebView2Settings9>(IID_ICoreWebView2Settings9);
  const auto view13 = view_.query<ICoreWebView2_13>(IID_ICoreWebView2_13);
  const auto controller2 =
      controller_.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2);
  if (!s4 || !s5 || !s6 || !s9 || !view13 || !controller2) {
    fail("QueryInterface for the settings of runtime " +
             narrow(environment_settings_.target_compatible_browser_version),
         E_NOINTERFACE);
    return E_NOINTERFACE;
  }
  const WebViewSettings& want = plan_.settings;
  const auto flag = [](bool value) { return value ? TRUE : FALSE; };
  // Browser accelerator keys keep the runtime's default: reload, history and print stay.
  const std::pair<const char*, HRESULT> steps[] = {
      {"put_IsStatusBarEnabled", settings->put_IsStatusBarEnabled(flag(want.status_bar))},
      {"put_AreDefaultContextMenusEnabled",
       settings->put_AreDefaultContextMenusEnabled(flag(want.default_context_menus))},
      {"put_IsZoomControlEnabled", settings->put_IsZoomControlEnabled(flag(want.zoom_control))},
      {"put_IsPinchZoomEnabled", s5->put_IsPinchZoomEnabled(flag(want.pinch_zoom))},
      {"put_AreDevToolsEnabled", settings->put_AreDevToolsEnabled(flag(want.dev_tools))},
      {"put_IsScriptEnabled", settings->put_IsScriptEnabled(flag(want.script))},
      {"put_IsWebMessageEnabled", settings->put_IsWebMessageEnabled(TRUE)},
      {"put_IsGeneralAutofillEnabled",
       s4->put_IsGeneralAutofillEnabled(flag(want.general_autofill))},
      {"put_IsSwipeNavigationEnabled",
       s6->put_IsSwipeNavigationEnabled(flag(want.swipe_navigation))},
      {"put_IsNonClientRegionSupportEnabled",
       s9->put_IsNonClientRegionSupportEnabled(flag(want.non_client_region))},
  };
  for (const auto& [call, hr] : steps) {
    if (!succeeded(std::string("ICoreWebView2Settings::") + call, hr)) {
      return hr;
    }
  }
  ComPtr<ICoreWebView2Profile> profile;
  if (!succeeded("ICoreWebView2_13::get_Profile", view13->get_Profile(profile.put())) ||
      !succeeded("ICoreWebView2Profile::put_PreferredColorScheme",
                 profile->put_PreferredColorScheme(color_scheme(plan_.color_scheme)))) {
    return E_FAIL;
  }
  if (plan_.page_background) {
    if (!succeeded(
            "ICoreWebView2Controller2::put_DefaultBackgroundColor",
            controller2->put_DefaultBackgroundColor(web_view_color(*plan_.page_background)))) {
      return E_FAIL;
    }
  }
  return S_OK;
}

HRESULT WebViewHost::connect_events() {
  std::weak_ptr<WebViewHost> weak = weak_from_this();
  EventRegistrationToken token{};
  const bool connected =
      succeeded(
          "ICoreWebView2::add_WebMessageReceived",
          view_->add_WebMessageReceived(MessageReceived::make([weak](ICoreWebView2*, auto* args) {
                                          auto self = weak.lock();
                                          return self ? self->on_web_message(args) : S_OK;
                                        }).get(),
                                        &token)) &&
      succeeded("ICoreWebView2::add_WebResourceRequested",
                view_->add_WebResourceRequested(
                    ResourceRequested::make([weak](ICoreWebView2*, auto* args) {
                      auto self = weak.lock();
                      return self ? self->on_resource_request(args) : S_OK;
                    }).get(),
                    &token)) &&
      succeeded(
          "ICoreWebView2::add_WindowCloseRequested",
          view_->add_WindowCloseRequested(CloseRequested::make([weak](ICoreWebView2*, IUnknown*) {
                                            // The page closes its view; the window stays.
                                            if (auto self = weak.lock()) {
                                              self->close_view();
                                            }
                                            return S_OK;
                                          }).get(),
                                          &token)) &&
      succeeded("ICoreWebView2::add_ContainsFullScreenElementChanged",
                view_->add_ContainsFullScreenElementChanged(
                    FullScreenChanged::make([weak](ICoreWebView2*, IUnknown*) {
                      auto self = weak.lock();
                      return self ? self->on_full_screen_changed() : S_OK;
                    }).get(),
                    &token)) &&
      succeeded("ICoreWebView2::add_ContentLoading",
                view_->add_ContentLoading(ContentLoading::make([weak](ICoreWebView2*, auto*) {
                                            if (auto self = weak.lock()) {
                                              ++self->document_;
                                              self->unresponsive_.reset();
                                            }
                                            return S_OK;
                                          }).get(),
                                          &token));
  if (!connected || FAILED(connect_recovery())) {
    return E_FAIL;
  }
  if (const HRESULT hr = serve_local_pages(); FAILED(hr)) {
    return hr;
  }
  return trust_extra_ca();
}

void WebViewHost::add_script() {
  const std::wstring script = document_script(state_);
  if (script.empty()) {
    navigate();
    return;
  }
  // The first page waits until the script is in place.
  std::weak_ptr<WebViewHost> weak = weak_from_this();
  const auto done = ScriptDone::make([weak](HRESULT hr, LPCWSTR) {
    auto self = weak.lock();
    if (!self || self->error_) {
      return S_OK;
    }
    if (FAILED(hr)) {
      self->fail("ICoreWebView2::AddScriptToExecuteOnDocumentCreated", hr);
    } else {
      self->navigate();
    }
    return S_OK;
  });
  if (const HRESULT hr = view_->AddScriptToExecuteOnDocumentCreated(script.c_str(), done.get());
      FAILED(hr)) {
    fail("ICoreWebView2::AddScriptToExecuteOnDocumentCreated", hr);
  }
}

void WebViewHost::navigate() {
  if (!waiting_ && ::GetActiveWindow() == window_) {
    // A view made again while the viewer uses the window takes the keys, as the old one had.
    focus();
  }
  if (std::exchange(error_page_on_creation_, false)) {
    show_error_page(address_);
    created_ = true;
    return;
  }
  if (const HRESULT hr = view_->Navigate(wide(address_).c_str()); FAILED(hr)) {
    fail("ICoreWebView2::Navigate", hr);
    return;
  }
  created_ = true;
}

void WebViewHost::close_view() {
  background_variable_.reset();
  not_found_.reset();
  if (controller_) {
    controller_->Close();
  }
  view_.reset();
  controller_.reset();
  environment_.reset();
}

// Bounds are in the window's client coordinates, so the client rectangle fits as it is. Before the
// controller exists and after close_view there is nothing to resize, and the call does nothing.
void WebViewHost::fit() {
  if (controller_) {
    RECT client{};
    ::GetClientRect(window_, &client);
    controller_->put_Bounds(client);
  }
}

// The runtime can't see the parent window move by itself; without this notice, popups such as
// drop-down lists could open at the old place.
void WebViewHost::parent_moved() {
  if (controller_) {
    controller_->NotifyParentWindowPositionChanged();
  }
}

// Passes keyboard focus from the window on to the page; otherwise keys would go to the parent
// after the window is activated.
void WebViewHost::focus() {
  if (controller_) {
    controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
}

// The event only says that something changed, so the current state is read back. enter and leave
// ignore repeats, so a second event with the same state does no harm.
HRESULT WebViewHost::on_full_screen_changed() {
  BOOL full = FALSE;
  if (view_ && SUCCEEDED(view_->get_ContainsFullScreenElement(&full))) {
    if (full) {
      full_screen_.enter(window_);
    } else {
      full_screen_.leave(window_);
    }
  }
  return S_OK;
}

}  // namespace zarvo::shell::win32
