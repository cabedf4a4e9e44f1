#pragma once

// Where the Linux client keeps the web view's profile: the user's XDG data and cache homes, made
// private. It calls no toolkit, so the shell's core carries it and its tests need no display.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/window_entry.h"
#include "shell/shell_error.h"

namespace zarvo::shell {

// Reads an environment variable; none when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;
std::optional<std::string> process_env(std::string_view name);

struct DataFolders {
  std::filesystem::path data;   // profile: cookies, storage
  std::filesystem::path cache;  // caches the engine can rebuild
};

// Where the web view keeps its profile: the entry's dataDirectory if set, otherwise the user's
// data home joined with the identifier (and the cache home for caches). None when the user's
// folders cannot be determined; the engine then uses its own default.
std::optional<DataFolders> resolve_data_folders(const config::WindowEntry& window,
                                                std::string_view identifier,
                                                const EnvLookup& env = process_env);

// Creates the folder with its missing parents; the folders this creates are private (0700).
[[nodiscard]] std::expected<void, ShellError> create_data_folder(
    const std::filesystem::path& folder);

}  // namespace zarvo::shell
