// Opens a URL with the desktop's default handler on Windows.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "access/native_services.h"
#include "base/win32/text.h"

namespace zarvo::access {

void open_external(const std::string& url, OpenCallback done) {
  const std::wstring wide = base::win32::wide(url);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result > 32) {
    done({});
  } else {
    done(std::unexpected(
        AccessError(AccessError::Kind::kNotOpened,
                    "the address could not be opened (error " + std::to_string(result) + ")")));
  }
}

}  // namespace zarvo::access
