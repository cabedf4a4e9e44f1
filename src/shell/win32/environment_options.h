#pragma once

#include <windows.h>

#include <WebView2.h>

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

// The locale name of the user's default UI language, a neutral name ("ko") where that is all
// the system has; empty when it has none.
[[nodiscard]] std::wstring user_ui_language();

}  // namespace zarvo::shell::win32
