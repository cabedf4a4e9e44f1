#pragma once

// Where the running program's file is, on Windows.

#include <expected>
#include <filesystem>
#include <string>

namespace zarvo::base::win32 {

// The full path of the running program's file, or the system's reason it is not known.
[[nodiscard]] std::expected<std::filesystem::path, std::string> executable_path();

}  // namespace zarvo::base::win32
