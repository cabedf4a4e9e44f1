#include "base/win32/executable.h"

#include <windows.h>

#include "base/win32/text.h"

namespace zarvo::base::win32 {

std::expected<std::filesystem::path, std::string> executable_path() {
  // A path may be longer than MAX_PATH; the buffer grows until the whole path fits.
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) {
      return std::unexpected(error_text(::GetLastError()));
    }
    if (n < path.size()) {
      path.resize(n);
      return std::filesystem::path(path);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace zarvo::base::win32
