/*
 * Picks the profile and cache folders from the window entry or the environment, and creates a
 * folder one path component at a time. Resolving touches no disk and reads variables only through
 * the lookup it is given, while creating reports failure as a ShellError.
 */
#include "shell/gtk/data_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zarvo::shell {
namespace {

// An XDG base folder: the variable when it holds an absolute path (relative ones are invalid
// and ignored), else the fallback under the home folder.
std::optional<std::filesystem::path> base_folder(const EnvLookup& env, std::string_view variable,
                                                 std::string_view home_relative) {
  if (auto v = env(variable); v && !v->empty() && v->front() == '/') {
    return std::filesystem::path(*v);
  }
  if (auto home = env("HOME"); home && !home->empty() && home->front() == '/') {
    return std::filesystem::path(*home) / home_relative;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> process_env(std::string_view name) {
  // The view need not end in a null byte, which getenv requires, hence the string copy.
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) {
    return std::nullopt;
  }
  return std::string(v);
}

std::optional<DataFolders> resolve_data_folders(const config::WindowEntry& window,
                                                std::string_view identifier, const EnvLookup& env) {
  if (window.dataDirectory) {
    const std::filesystem::path dir(*window.dataDirectory);
    return DataFolders{dir, dir / "cache"};
  }
  // With HOME=/home/u, neither XDG variable set and the identifier "app", this gives
  // /home/u/.local/share/app and /home/u/.cache/app.
  auto data = base_folder(env, "XDG_DATA_HOME", ".local/share");
  auto cache = base_folder(env, "XDG_CACHE_HOME", ".cache");
  if (!data || !cache) {
    return std::nullopt;
  }
  return DataFolders{*data / identifier, *cache / identifier};
}

std::expected<void, ShellError> create_data_folder(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    // For /a/b this tries /, /a and /a/b in turn. Folders already there give EEXIST and keep their
    // mode.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected(ShellError{
          ShellError::Kind::kDataFolder,
          "could not create the data folder " + partial.string() + ": " + std::strerror(errno)});
    }
  }
  // EEXIST also comes back for a plain file, so the final path is checked; stat follows links, so
  // a link to a folder passes.
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::unexpected(ShellError{ShellError::Kind::kDataFolder,
                                      "the data folder " + folder.string() + " is not a folder"});
  }
  return {};
}

}  // namespace zarvo::shell
