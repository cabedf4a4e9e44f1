#include "update/process_info.h"

#include <windows.h>

#include <shellapi.h>

#include <memory>

#include "base/win32/text.h"

namespace zarvo::update {

ProcessInfo current_process() {
  ProcessInfo info;
  // The command line as the process was given it, split the way the C runtime splits it.
  int count = 0;
  struct LocalDeleter {
    void operator()(LPWSTR* p) const { ::LocalFree(p); }
  };
  std::unique_ptr<LPWSTR, LocalDeleter> argv(::CommandLineToArgvW(::GetCommandLineW(), &count));
  for (int i = 0; argv && i < count; ++i) {
    info.arguments.push_back(base::win32::narrow(argv.get()[i]));
  }
  // A path may be longer than MAX_PATH; the buffer grows until the whole path fits.
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) {
      info.executable = std::unexpected(base::win32::error_text(::GetLastError()));
      break;
    }
    if (n < path.size()) {
      path.resize(n);
      info.executable = std::filesystem::path(path);
      break;
    }
    path.resize(path.size() * 2);
  }
  return info;
}

}  // namespace zarvo::update
