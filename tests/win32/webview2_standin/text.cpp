/*
 * Converts text between UTF-16 and UTF-8, copies it into COM task memory and matches wildcard
 * patterns. Both conversions call the Windows API twice, first for the size and then to fill a
 * string of that size; empty input returns early because the API rejects a length of 0.
 */
#include "text.h"

namespace zarvo::standin {

std::string utf8(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int bytes =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::string utf8(const wchar_t* text) {
  return text == nullptr ? std::string() : utf8(std::wstring_view(text));
}

std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) {
    return {};
  }
  const int size = static_cast<int>(utf8.size());
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), units);
  return out;
}

bool wildcard_match(std::wstring_view pattern, std::wstring_view text) {
  // Iterative, with one point to return to: the last * seen and where its run would end next.
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::wstring_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      // The * is first tried as an empty run; a later mismatch returns here and lets it take one
      // more character. With a*c and abcc, b fails against c, the first c matches too early, and
      // the retry from the last c succeeds.
      star = p++;
      resume = t;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  // Trailing stars match nothing, so ab* accepts ab.
  while (p < pattern.size() && pattern[p] == L'*') {
    ++p;
  }
  return p == pattern.size();
}

HRESULT co_task_copy(std::wstring_view text, LPWSTR* out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  // Room for the terminator: two characters need (2 + 1) * 2 = 6 bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
  if (*out == nullptr) {
    return E_OUTOFMEMORY;
  }
  text.copy(*out, text.size());
  (*out)[text.size()] = L'\0';
  return S_OK;
}

HRESULT co_task_copy(std::string_view utf8, LPWSTR* out) {
  return co_task_copy(std::wstring_view(wide(utf8)), out);
}

}  // namespace zarvo::standin
