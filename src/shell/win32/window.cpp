// The main window of the Windows backend: the data folder, the native window, the runtime check,
// then the web view filling the window.

#include <windows.h>

#include "base/win32/text.h"
#include "shell/browser_args.h"
#include "shell/platform.h"
#include "shell/win32/backend.h"
#include "shell/win32/data_folder.h"
#include "shell/win32/environment_options.h"
#include "shell/win32/loader.h"
#include "shell/win32/runtime.h"
#include "shell/win32/web_view_host.h"

namespace zarvo::shell::platform {
namespace {

// The oldest runtime whose interfaces the host relies on.
constexpr const wchar_t* kTargetBrowserVersion = L"143.0.3650.58";

ShellError runtime_missing(std::string detail) {
  return ShellError{ShellError::Kind::kWindowCreation,
                    "the WebView2 Runtime is not installed" + detail};
}

// The found and the needed version, for the report after the dialog.
std::string incompatible_detail(const win32::Loader& loader, const std::string& found) {
  const std::string needed = base::win32::narrow(kTargetBrowserVersion);
  const auto order = loader.compare_versions(found, needed);
  if (order && *order < 0) {
    return " in a version this program can use: " + found + " is installed, " + needed +
           " or newer is needed";
  }
  return ": none compatible with " + needed + " was found (" + found + " is reported)";
}

}  // namespace

std::expected<void, ShellError> create_window(AppState& state, const config::WindowEntry& e,
                                              const WindowPlan& plan) {
  // 1. The web view's data folder.
  const auto folder = win32::web_view_data_folder(e, state.context.config().identifier);
  if (folder && !e.incognito) {
    if (auto made = win32::create_data_folder(*folder); !made) {
      return std::unexpected(made.error());
    }
  }
  // 2. The native window.
  auto window = win32::make_native_window(e, state.context.compiled.default_icon);
  if (!window) {
    return std::unexpected(window.error());
  }
  // 3. The runtime, found through the loader that ships beside the program. Without either the
  // user sees the same dialog, and the fatal report says which was missing.
  auto loader = win32::Loader::load();
  if (!loader) {
    win32::show_missing_runtime_dialog();
    return std::unexpected(runtime_missing(": " + loader.error().message()));
  }
  const auto found = loader->runtime_version();
  if (!found) {
    win32::show_missing_runtime_dialog();
    return std::unexpected(runtime_missing(""));
  }
  // 4. The browser arguments.
  auto arguments = browser_arguments(e);
  if (!arguments) {
    return std::unexpected(arguments.error());
  }
  // 5. to 7. The environment, the web view and the first page.
  const win32::EnvironmentSettings environment{
      .additional_browser_arguments = base::win32::wide(arguments->command_line()),
      .language = win32::user_ui_language(),
      .target_compatible_browser_version = kTargetBrowserVersion,
      .browser_extensions = e.browserExtensionsEnabled,
      .scroll_bar_style = e.scrollBarStyle == config::ScrollBarStyle::kFluentOverlay
                              ? COREWEBVIEW2_SCROLLBAR_STYLE_FLUENT_OVERLAY
                              : COREWEBVIEW2_SCROLLBAR_STYLE_DEFAULT,
  };
  auto host = win32::WebViewHost::create(state, e.label, plan, environment, *window,
                                         e.incognito ? std::nullopt : folder, *loader);
  if (!host) {
    // A runtime older than the target is, for this program, no runtime: the loader reports it
    // only when the environment is made, since it may find a newer one in another channel.
    if (host.error().kind() == ShellError::Kind::kNoRuntime) {
      win32::show_missing_runtime_dialog();
      return std::unexpected(runtime_missing(incompatible_detail(*loader, *found)));
    }
    return std::unexpected(host.error());
  }
  win32::attach_web_view(*window, *std::move(host));
  return {};
}

}  // namespace zarvo::shell::platform
