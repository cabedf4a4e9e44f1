#include "update/launch.h"

#include <windows.h>

#include <shellapi.h>

#include <string>

#include "base/win32/text.h"
#include "update/update_error.h"

namespace zarvo::update {

std::expected<void, UpdateError> launch_installer(const InstallerLaunch& launch) {
  const std::wstring file = base::win32::wide(launch.file);
  const std::wstring parameters = base::win32::wide(join_arguments(launch.arguments));
  ::SetLastError(ERROR_SUCCESS);
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", file.c_str(), parameters.c_str(), nullptr, SW_SHOW));
  // Up to 32 the shell reports a failure, such as a missing file or a declined elevation prompt.
  // The codes up to 32 that it returns are system error codes, except the few of its own.
  if (result <= 32) {
    const DWORD error = ::GetLastError();
    const auto code = error != ERROR_SUCCESS ? error : static_cast<DWORD>(result);
    return std::unexpected(io_error(base::win32::error_text(code)));
  }
  return {};
}

void exit_for_installer() {
  ::ExitProcess(0);
}

}  // namespace zarvo::update
