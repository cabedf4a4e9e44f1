#pragma once

// The controller of one web view: its place in the host's window, its visibility, focus and
// background, its accelerator keys, and Close, after which it and its web view refuse every call.
// The browser process's end closes it as well.

#include "com.h"
#include "environment.h"
#include "events.h"
#include "standin_stubs.h"
#include "view_window.h"
#include "webview.h"

namespace zarvo::standin {

class Controller final : public ComObject<ControllerStubs> {
 public:
  // Shows `background` from the start, as the runtime does with the colour it was created with.
  Controller(ComPtr<Environment> environment, HWND parent, COREWEBVIEW2_COLOR background);

  // A key goes down while the view has the focus, with Ctrl held or not.
  void presses_key(UINT key, bool ctrl);
  // The browser process ended under it.
  void browser_gone();
  Environment& environment() const { return *environment_.get(); }

  // ICoreWebView2Controller
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override;
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override;
  ZARVO_STANDIN_EVENT(AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler,
                      accelerator_key_)
  // ICoreWebView2Controller2
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) override;
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override;

 private:
  ~Controller() override;
  HRESULT usable(const char* method) const;
  void close(bool by_host);

  ComPtr<Environment> environment_;
  ComPtr<WebView> webview_;
  HWND parent_;
  ViewWindow view_;
  RECT bounds_{};
  bool visible_ = true;
  COREWEBVIEW2_COLOR background_;
  bool closed_ = false;
  EventSource<ICoreWebView2AcceleratorKeyPressedEventHandler> accelerator_key_{
      "AcceleratorKeyPressed"};
};

}  // namespace zarvo::standin
