// The one entry point the loader calls. WebView2Loader.dll finds this DLL in the runtime folder
// as EBWebView\x64\EmbeddedBrowserWebView.dll, takes the runtime's version from the DLL's
// version resource, and hands environment creation over to this export.

#include <windows.h>

#include <WebView2.h>
#include <shlobj.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "browser_version.h"
#include "control.h"
#include "controller_options.h"
#include "environment.h"
#include "options.h"
#include "record.h"
#include "text.h"
#include "ui_thread.h"

namespace zarvo::standin {
namespace {

// Without a folder from the host, the runtime keeps its data beside the program, in a folder
// named after it.
std::wstring default_user_data_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path + L".WebView2";
}

// The folder exists afterwards, as the runtime makes it; the failure otherwise.
HRESULT make_folder(const std::wstring& folder) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(folder), error);
  if (error) {
    return HRESULT_FROM_WIN32(static_cast<DWORD>(error.value()));
  }
  return std::filesystem::is_directory(std::filesystem::path(folder), error)
             ? S_OK
             : HRESULT_FROM_WIN32(ERROR_DIRECTORY);
}

// A version's four numbers; none when the text is not such a version. A channel name after it
// ("144.0.3719.77 beta") is ignored, as the runtime ignores it.
std::optional<std::array<unsigned, 4>> version_numbers(const std::string& text) {
  std::array<unsigned, 4> n{};
  char rest = 0;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &n[0], &n[1], &n[2], &n[3], &rest) < 4 ||
      (rest != 0 && rest != ' ')) {
    return std::nullopt;
  }
  return n;
}

// Whether this runtime is older than the version the host names as its target.
bool older_than_target(const nlohmann::json& options) {
  const auto target_text = options.find("TargetCompatibleBrowserVersion");
  if (target_text == options.end() || !target_text->is_string()) {
    return false;
  }
  const auto target = version_numbers(target_text->get<std::string>());
  const auto own = version_numbers(std::string(browser_version()));
  return target && own && *own < *target;
}

HRESULT create_environment(bool loader_flag, int runtime_kind, PCWSTR user_data_folder,
                           IUnknown* options,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (handler == nullptr) {
    return E_POINTER;
  }
  nlohmann::json entry = read_options(options);
  entry["userDataFolder"] = user_data_folder == nullptr ? nlohmann::json(nullptr)
                                                        : nlohmann::json(utf8(user_data_folder));
  const std::wstring folder = user_data_folder == nullptr || *user_data_folder == L'\0'
                                  ? default_user_data_folder()
                                  : user_data_folder;
  entry["userDataFolderUsed"] = utf8(folder);
  entry["loaderFlag"] = loader_flag;
  entry["runtimeKind"] = runtime_kind;
  entry["thread"] = ::GetCurrentThreadId();
  const auto background = process_variable(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR");
  entry["defaultBackgroundVariable"] =
      background ? nlohmann::json(utf8(*background)) : nlohmann::json(nullptr);
  record("environment", entry);

  // A runtime older than the host's target is no runtime for it: the environment is not made,
  // with the result the runtime gives ("couldn't find a compatible WebView2 Runtime").
  if (older_than_target(entry)) {
    const HRESULT none = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    record("incompatible", {{"version", std::string(browser_version())},
                            {"target", entry["TargetCompatibleBrowserVersion"]},
                            {"hr", hresult(none)}});
    return none;
  }

  UiThread& ui = UiThread::current();
  start_control(ui);
  const HRESULT made = make_folder(folder);
  ComPtr<Environment> environment;
  if (SUCCEEDED(made)) {
    environment = make<Environment>(ui, folder);
  }
  const auto done =
      ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler);
  ui.post([done, environment, made] {
    record("completion", {{"name", "CreateCoreWebView2Environment"}, {"hr", hresult(made)}});
    done->Invoke(made, environment.get());
  });
  return S_OK;
}

}  // namespace
}  // namespace zarvo::standin

// The arguments as the loader passes them (seen under Wine with the loader of the SDK): a flag
// that was always true, a number that is 1 and 2 with WEBVIEW2_USE_EDGE_VIEW set, the user data
// folder as the host gave it (or as WEBVIEW2_USER_DATA_FOLDER overrides it), the host's own
// options object, and a completion handler of the loader's that passes the result on.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool loader_flag, int runtime_kind, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return zarvo::standin::create_environment(loader_flag, runtime_kind, user_data_folder, options,
                                            handler);
}
