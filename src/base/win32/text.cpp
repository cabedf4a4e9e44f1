/*
 * Converts text between UTF-8 and the UTF-16 that Windows calls use, and turns system error codes
 * into readable messages. The message lookup ends in the same UTF-16 to UTF-8 conversion, so
 * callers handle UTF-8 alone.
 */
#include "base/win32/text.h"

#include <windows.h>

#include "base/utf8.h"

namespace zarvo::base::win32 {

std::wstring wide(std::string_view text) {
  const std::u16string utf16 = utf8_to_utf16(text);
  return std::wstring(utf16.begin(), utf16.end());
}

std::string narrow(std::wstring_view text) {
  // WideCharToMultiByte treats a zero length as an error, so empty text is answered before the
  // call.
  if (text.empty()) {
    return {};
  }
  // Without an output buffer the call just measures. The explicit length means no terminator is
  // counted, so the size fits the string exactly.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

std::string error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) {
    return "error " + std::to_string(code);
  }
  std::wstring message(buffer, length);
  ::LocalFree(buffer);
  // System messages usually end in a full stop and a line break; both go, so the text can sit
  // inside a longer sentence.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  return narrow(message);
}

}  // namespace zarvo::base::win32
