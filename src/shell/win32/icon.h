#pragma once

// The window icon as a Win32 icon handle.

#include <windows.h>

#include "config/icon.h"

namespace zarvo::shell::win32 {

// The icon as a handle the system draws from; null when the image is empty or malformed, or the
// system refuses it. The caller destroys it.
[[nodiscard]] HICON make_icon(const config::Icon& icon);

}  // namespace zarvo::shell::win32
