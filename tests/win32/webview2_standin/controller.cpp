/*
 * Keeps the state a host sets on a controller and applies it to the view's window, while the web
 * view is an object of its own, made and closed along with it. Setters and actions pass usable()
 * first, then record the call. The getters for visibility, bounds, parent and background skip that
 * check and answer from the stored fields, after closing too. The host's Close and the destructor
 * both end in close(), which also reports to the environment.
 */
#include "controller.h"

#include <cstdint>

#include "record.h"

namespace zarvo::standin {
namespace {

nlohmann::json window_number(HWND window) {
  return reinterpret_cast<std::uintptr_t>(window);
}

}  // namespace

// environment_ is declared first and so initialized first, which is why webview_ can use it after
// the parameter was moved from. The environment keeps only a plain pointer to this object, so
// close() has to take it off the list before the object dies.
Controller::Controller(ComPtr<Environment> environment, HWND parent, COREWEBVIEW2_COLOR background)
    : environment_(std::move(environment)),
      webview_(make<WebView>(environment_->ui(), environment_->user_data_folder())),
      parent_(parent),
      view_(parent),
      background_(background) {
  view_.fill(background_);
  webview_->attach(this);
  environment_->controller_opened(this);
}

Controller::~Controller() {
  // Letting go of an open controller closes it, as its last reference going does in the runtime.
  if (!closed_) {
    // Skipped after an earlier close, as a second report would lower the environment's count of
    // open controllers twice.
    close(/*by_host=*/false);
  }
  record("destroyed", {{"object", "Controller"}});
}

// The thread is checked before closed_ is read, so a call from a wrong thread is refused for that
// reason even on a closed controller.
HRESULT Controller::usable(const char* method) const {
  if (const HRESULT hr = on_thread(environment_->ui().id(), method); FAILED(hr)) {
    return hr;
  }
  if (closed_) {
    record("afterClose", {{"method", method}});
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  return S_OK;
}

void Controller::close(bool by_host) {
  // Set before the teardown, so that a call arriving during it is already refused by usable().
  closed_ = true;
  record("closed", {{"byHost", by_host}});
  view_.destroy();
  accelerator_key_.clear();
  webview_->close();
  // Comes last: this may queue the browser's exit event, and by then the window and the web view
  // are closed.
  environment_->controller_closed(this);
}

HRESULT Controller::Close() {
  if (const HRESULT hr = usable("Close"); FAILED(hr)) {
    return hr;
  }
  close(/*by_host=*/true);
  return S_OK;
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** webview) {
  if (const HRESULT hr = usable("get_CoreWebView2"); FAILED(hr)) {
    return hr;
  }
  return hand_out(webview_, webview);
}

HRESULT Controller::get_IsVisible(BOOL* visible) {
  return give(visible_, visible);
}

HRESULT Controller::put_IsVisible(BOOL visible) {
  if (const HRESULT hr = usable("put_IsVisible"); FAILED(hr)) {
    return hr;
  }
  visible_ = visible != FALSE;
  record("visible", {{"value", visible_}});
  view_.show(visible_);
  return S_OK;
}

HRESULT Controller::get_Bounds(RECT* bounds) {
  return give(bounds_, bounds);
}

HRESULT Controller::put_Bounds(RECT bounds) {
  if (const HRESULT hr = usable("put_Bounds"); FAILED(hr)) {
    return hr;
  }
  bounds_ = bounds;
  // A RECT holds edges, the record a size: left 10 and right 810 give width 800.
  record("bounds", {{"x", bounds.left},
                    {"y", bounds.top},
                    {"width", bounds.right - bounds.left},
                    {"height", bounds.bottom - bounds.top}});
  view_.place(bounds);
  return S_OK;
}

HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  if (const HRESULT hr = usable("MoveFocus"); FAILED(hr)) {
    return hr;
  }
  record("focus", {{"reason", static_cast<int>(reason)}});
  ::SetFocus(view_.handle());
  return S_OK;
}

HRESULT Controller::get_ParentWindow(HWND* parent) {
  return give(parent_, parent);
}

HRESULT Controller::put_ParentWindow(HWND parent) {
  if (const HRESULT hr = usable("put_ParentWindow"); FAILED(hr)) {
    return hr;
  }
  record("parentWindow", {{"value", window_number(parent)}});
  parent_ = parent;
  view_.reparent(parent);
  return S_OK;
}

HRESULT Controller::NotifyParentWindowPositionChanged() {
  if (const HRESULT hr = usable("NotifyParentWindowPositionChanged"); FAILED(hr)) {
    return hr;
  }
  // Changes no state; the record is the whole effect.
  record("parentMoved");
  return S_OK;
}

HRESULT Controller::get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) {
  return give(background_, color);
}

HRESULT Controller::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) {
  if (const HRESULT hr = usable("put_DefaultBackgroundColor"); FAILED(hr)) {
    return hr;
  }
  const nlohmann::json entry = {{"a", color.A}, {"r", color.R}, {"g", color.G}, {"b", color.B}};
  // Only opaque and fully transparent colours are supported; anything between is refused.
  if (color.A != 0 && color.A != 255) {
    // A refused colour, such as one with alpha 128, leaves both background_ and the window as they
    // were.
    record("backgroundRefused", entry);
    return E_INVALIDARG;
  }
  record("background", entry);
  background_ = color;
  view_.fill(color);
  return S_OK;
}

}  // namespace zarvo::standin
