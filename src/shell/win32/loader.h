#pragma once

// WebView2Loader.dll, loaded from the program's own folder.

#include <windows.h>

#include <WebView2.h>

#include <expected>
#include <optional>
#include <string>

#include "shell/shell_error.h"

namespace zarvo::shell::win32 {

// The web view's loader, WebView2Loader.dll, which ships beside the program: it finds the
// installed runtime and starts its browser environment.
class Loader {
 public:
  // Loads the DLL from the program's own folder, never from the search path.
  [[nodiscard]] static std::expected<Loader, ShellError> load();

  // The version of the runtime the loader finds for this user, or none.
  [[nodiscard]] std::optional<std::string> runtime_version() const;
  // Below, at or above zero as `a` is older than, the same as or newer than `b`, as the runtime
  // orders its versions (a channel name after the numbers is ignored); none when either is no
  // version.
  [[nodiscard]] std::optional<int> compare_versions(const std::string& a,
                                                    const std::string& b) const;

  // Starts creating the environment; the handler gets the result on this thread's message loop.
  HRESULT create_environment(
      const wchar_t* user_data_folder, ICoreWebView2EnvironmentOptions* options,
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) const;

 private:
  using VersionFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
  using CompareFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, int*);
  using CreateFunction =
      HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  Loader(VersionFunction version, CompareFunction compare, CreateFunction create)
      : version_(version), compare_(compare), create_(create) {}

  VersionFunction version_;
  CompareFunction compare_;
  CreateFunction create_;
};

}  // namespace zarvo::shell::win32
