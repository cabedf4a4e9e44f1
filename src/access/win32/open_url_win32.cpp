// Opens a URL with the desktop's default handler on Windows.
#include <shellapi.h>
#include <windows.h>

#include "access/native_services.h"
#include "access/task_dialog.h"

namespace zarvo::access {

void open_external(const std::string& url, OpenCallback done) {
  const std::u16string wide = utf8_to_utf16(url);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr,
                    nullptr, SW_SHOWNORMAL));
  if (result > 32) {
    done({});
  } else {
    done(std::unexpected("the address could not be opened (error " + std::to_string(result) + ")"));
  }
}

}  // namespace zarvo::access
