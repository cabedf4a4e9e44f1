/*
 * Settles where the web view's profile lives and creates that folder. A configured directory wins,
 * and the lookup is then not called; otherwise the looked-up folder is joined with the identifier.
 * The functions share no state.
 */
#include "shell/win32/data_folder.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <system_error>

#include "base/win32/text.h"
#include "shell/win32/com.h"

namespace zarvo::shell::win32 {

std::optional<std::filesystem::path> local_app_data() {
  wchar_t* raw = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &raw);
  // The buffer is the caller's to free, even when the call fails.
  CoTaskString owned(raw);
  // The null test must come before the dereference. An empty path counts as no folder; joined with
  // the identifier it would become a relative path.
  if (FAILED(hr) || raw == nullptr || *raw == L'\0') {
    return std::nullopt;
  }
  return std::filesystem::path(raw);
}

std::optional<std::filesystem::path> web_view_data_folder(const config::WindowEntry& window,
                                                          std::string_view identifier,
                                                          const KnownFolderLookup& lookup) {
  if (window.dataDirectory) {
    return std::filesystem::path(base::win32::wide(*window.dataDirectory));
  }
  auto known = lookup();
  if (!known) {
    return std::nullopt;
  }
  return *known / base::win32::wide(identifier);
}

std::expected<void, ShellError> create_data_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // An existing folder is no error to create_directories, so repeated calls succeed. After a
  // failure the second test is skipped, which keeps the first error for the message.
  if (error || !std::filesystem::is_directory(folder, error)) {
    const std::string reason = error ? error.message() : "not a folder";
    return std::unexpected(ShellError{ShellError::Kind::kDataFolder,
                                      "could not create the data folder " +
                                          base::win32::narrow(folder.native()) + ": " + reason});
  }
  return {};
}

}  // namespace zarvo::shell::win32
