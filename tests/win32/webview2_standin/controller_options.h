#pragma once

// The options a controller is created with, made by the environment as the runtime makes them:
// the profile, private mode, the script locale and the default background colour, which the
// controller shows from its first frame. The runtime reads them when the controller is created.

#include <optional>
#include <string>

#include "com.h"
#include "standin_stubs.h"

namespace zarvo::standin {

class ControllerOptions final : public ComObject<ControllerOptionsStubs> {
 public:
  // The colour the host put, if it put one.
  const std::optional<COREWEBVIEW2_COLOR>& background() const { return background_; }

  // ICoreWebView2ControllerOptions
  HRESULT STDMETHODCALLTYPE get_ProfileName(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_ProfileName(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_IsInPrivateModeEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsInPrivateModeEnabled(BOOL value) override;
  // ICoreWebView2ControllerOptions2
  HRESULT STDMETHODCALLTYPE get_ScriptLocale(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_ScriptLocale(LPCWSTR value) override;
  // ICoreWebView2ControllerOptions3
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) override;
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override;

 private:
  std::wstring profile_name_;
  BOOL in_private_ = FALSE;
  std::wstring script_locale_;
  std::optional<COREWEBVIEW2_COLOR> background_;
};

// The colour that WEBVIEW2_DEFAULT_BACKGROUND_COLOR names, read as the runtime reads it: hex
// digits AARRGGBB, fewer digits standing for leading zeros (so "FFFFFF" is transparent white).
// None when the variable is unset or is no such number.
std::optional<COREWEBVIEW2_COLOR> background_variable();

// The variable's text as the process's environment has it now (which a browser process started
// now inherits), none when unset.
std::optional<std::wstring> process_variable(const wchar_t* name);

}  // namespace zarvo::standin
