#pragma once

// The options the WebView2 browser environment is created with.

#include <windows.h>

#include <WebView2.h>

#include <optional>
#include <string>

#include "shell/win32/com.h"

namespace zarvo::shell::win32 {

// What the browser environment is created with. Everything else keeps the runtime's default.
struct EnvironmentSettings {
  std::wstring additional_browser_arguments;
  std::wstring language;  // empty: the runtime's own choice
  std::wstring target_compatible_browser_version;
  bool browser_extensions = false;
  COREWEBVIEW2_SCROLLBAR_STYLE scroll_bar_style = COREWEBVIEW2_SCROLLBAR_STYLE_DEFAULT;
};

// The options object the loader and the runtime read the settings from.
[[nodiscard]] ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(
    EnvironmentSettings settings);

// A variable of this process's environment set for a while, and put back as it was (unset, or
// its old value) when this goes: what the runtime's processes started meanwhile inherit.
class ScopedVariable {
 public:
  ScopedVariable(std::wstring name, const std::wstring& value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> before_;
};

// The runtime's own variable for the default background colour of the controllers it creates,
// and its value for `color`: the hex digits AARRGGBB ("FF0A0A0F").
inline constexpr const wchar_t* kDefaultBackgroundVariable = L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR";
[[nodiscard]] std::wstring background_variable_value(COREWEBVIEW2_COLOR color);

// The locale name of the user's default UI language, a neutral name ("ko") where that is all
// the system has; empty when it has none.
[[nodiscard]] std::wstring user_ui_language();

}  // namespace zarvo::shell::win32
