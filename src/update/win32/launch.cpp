#include "update/launch.h"

#include <shellapi.h>
#include <windows.h>

#include <string>
#include <system_error>

#include "update/package_errors.h"

namespace zarvo::update {
namespace {

std::wstring widen(const std::string& text) {
  if (text.empty()) {
    return {};
  }
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), size);
  return wide;
}

}  // namespace

std::expected<void, UpdateError> launch_installer(const InstallerLaunch& launch) {
  const std::wstring file = widen(launch.file);
  const std::wstring parameters = widen(join_arguments(launch.arguments));
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", file.c_str(), parameters.c_str(), nullptr, SW_SHOW));
  // Up to 32 the shell reports a failure, such as a declined elevation prompt.
  if (result <= 32) {
    const DWORD error = ::GetLastError();
    return std::unexpected(
        io_error(std::system_category().message(static_cast<int>(error != 0 ? error : result))));
  }
  return {};
}

}  // namespace zarvo::update
