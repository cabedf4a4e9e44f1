#include "update/package/launch.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "base/win32/text.h"
#include "update/update_error.h"

namespace zarvo::update {

std::expected<void, UpdateError> launch_installer(const InstallerLaunch& launch) {
  const std::wstring file = base::win32::wide(launch.file);
  const std::wstring parameters = base::win32::wide(join_arguments(launch.arguments));
  // The shell may hand the start to extensions that are COM objects, some of which need a
  // single-threaded apartment: the thread gets one for the call (the update's has none).
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ::SetLastError(ERROR_SUCCESS);
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", file.c_str(), parameters.c_str(), nullptr, SW_SHOW));
  const DWORD shell_error = ::GetLastError();
  // Only an initialisation of this call's own is undone: a thread already in an apartment of
  // another kind (RPC_E_CHANGED_MODE) stays as it was.
  if (SUCCEEDED(com)) {
    ::CoUninitialize();
  }
  // Up to 32 the shell reports a failure, such as a missing file or a declined elevation prompt.
  // The codes up to 32 that it returns are system error codes, except the few of its own.
  if (result <= 32) {
    const auto code = shell_error != ERROR_SUCCESS ? shell_error : static_cast<DWORD>(result);
    return std::unexpected(io_error(base::win32::error_text(code)));
  }
  return {};
}

void exit_for_installer() {
  ::ExitProcess(0);
}

}  // namespace zarvo::update
