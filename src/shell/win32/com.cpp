/*
 * Converts strings and error codes at the COM boundary, keeping no state.
 */
#include "shell/win32/com.h"

#include <cstdio>
#include <cstring>

#include "base/win32/text.h"

namespace zarvo::shell::win32 {

wchar_t* co_task_copy(const std::wstring& text) {
  // Counts the terminator, which is copied too: "ab" takes (2 + 1) * 2 = 6 bytes with Windows'
  // two-byte wchar_t.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* out = static_cast<wchar_t*>(::CoTaskMemAlloc(bytes));
  if (out != nullptr) {
    std::memcpy(out, text.c_str(), bytes);
  }
  return out;
}

std::string hresult_text(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return base::win32::error_text(static_cast<unsigned long>(hr)) + " (" + code + ")";
}

}  // namespace zarvo::shell::win32
