#pragma once

// Text between UTF-8 and the UTF-16 of Windows calls, and the system's error messages.

#include <string>
#include <string_view>

namespace zarvo::base::win32 {

// UTF-8 to the UTF-16 text Windows calls take; bytes that are not UTF-8 become U+FFFD.
std::wstring wide(std::string_view text);

// UTF-16 from Windows to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view text);

// The system's message for an error code, without the trailing line break.
std::string error_text(unsigned long code);

}  // namespace zarvo::base::win32
