#include "shell/win32/loader.h"

#include <filesystem>

#include "base/win32/executable.h"
#include "base/win32/text.h"
#include "shell/win32/com.h"

namespace zarvo::shell::win32 {
namespace {

constexpr const wchar_t* kLoaderFile = L"WebView2Loader.dll";

ShellError loader_error(std::string what) {
  return ShellError{ShellError::Kind::kWindowCreation, std::move(what)};
}

}  // namespace

std::expected<Loader, ShellError> Loader::load() {
  const auto program = base::win32::executable_path();
  if (!program) {
    return std::unexpected(
        loader_error("could not find the program's own folder: " + program.error()));
  }
  const std::filesystem::path file = program->parent_path() / kLoaderFile;
  // A full path, and the loader's own dependencies from the system folder only: a DLL planted
  // in the current folder is never picked up.
  HMODULE module = ::LoadLibraryExW(
      file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) {
    return std::unexpected(loader_error("could not load " + base::win32::narrow(file.native()) +
                                        ": " + base::win32::error_text(::GetLastError())));
  }
  // The module stays loaded for the life of the process: the runtime's objects call back into it.
  auto version = reinterpret_cast<VersionFunction>(reinterpret_cast<void*>(
      ::GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
  auto compare = reinterpret_cast<CompareFunction>(
      reinterpret_cast<void*>(::GetProcAddress(module, "CompareBrowserVersions")));
  auto create = reinterpret_cast<CreateFunction>(reinterpret_cast<void*>(
      ::GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  if (version == nullptr || compare == nullptr || create == nullptr) {
    return std::unexpected(
        loader_error(base::win32::narrow(file.native()) + " is not the WebView2 loader"));
  }
  return Loader(version, compare, create);
}

std::optional<std::string> Loader::runtime_version() const {
  wchar_t* raw = nullptr;
  const HRESULT hr = version_(nullptr, &raw);
  CoTaskString version(raw);
  if (FAILED(hr) || version == nullptr || *version == L'\0') {
    return std::nullopt;
  }
  return base::win32::narrow(version.get());
}

std::optional<int> Loader::compare_versions(const std::string& a, const std::string& b) const {
  int order = 0;
  if (FAILED(compare_(base::win32::wide(a).c_str(), base::win32::wide(b).c_str(), &order))) {
    return std::nullopt;
  }
  return order;
}

HRESULT Loader::create_environment(
    const wchar_t* user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) const {
  return create_(nullptr, user_data_folder, options, done);
}

}  // namespace zarvo::shell::win32
