#pragma once

// Where the web view keeps its profile on Windows.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "config/window_entry.h"
#include "shell/shell_error.h"

namespace zarvo::shell::win32 {

// The user's local application-data folder; none when the system cannot name it.
using KnownFolderLookup = std::function<std::optional<std::filesystem::path>()>;
std::optional<std::filesystem::path> local_app_data();

// Where the web view keeps its profile: the entry's dataDirectory if set, otherwise the local
// application-data folder joined with the identifier. None when that folder cannot be had; the
// runtime then uses its own default.
std::optional<std::filesystem::path> web_view_data_folder(
    const config::WindowEntry& window, std::string_view identifier,
    const KnownFolderLookup& lookup = local_app_data);

// Creates the folder together with every missing parent.
[[nodiscard]] std::expected<void, ShellError> create_data_folder(
    const std::filesystem::path& folder);

}  // namespace zarvo::shell::win32
