#pragma once

// Text between the web view interfaces (UTF-16) and the records (UTF-8), strings handed out the
// way COM getters must, and the wildcard patterns that resource filters are written in.

#include <windows.h>

#include <string>
#include <string_view>

namespace zarvo::standin {

std::string utf8(std::wstring_view text);
// A null string is the empty text: getters that the host answers with nothing read as "".
std::string utf8(const wchar_t* text);
std::wstring wide(std::string_view utf8);

// A copy of the text for a caller that frees it with CoTaskMemFree, as COM getters hand out.
HRESULT co_task_copy(std::wstring_view text, LPWSTR* out);
HRESULT co_task_copy(std::string_view utf8, LPWSTR* out);

// Whether `text` matches `pattern`, where * stands for any run of characters and ? for one, as
// filters of web resource requests are matched.
bool wildcard_match(std::wstring_view pattern, std::wstring_view text);

}  // namespace zarvo::standin
