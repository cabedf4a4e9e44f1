#include "update/package/process_info.h"

#include <windows.h>

#include <shellapi.h>

#include <memory>

#include "base/win32/executable.h"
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
  info.executable = base::win32::executable_path();
  return info;
}

}  // namespace zarvo::update
