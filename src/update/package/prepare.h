#pragma once

// The verified package made ready to run in the installer folder.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

#include "update/package/package_format.h"
#include "update/update_error.h"

namespace zarvo::update {

enum class InstallerKind { kNsis, kMsi };

// The package made ready to run.
struct InstallerPackage {
  InstallerKind kind = InstallerKind::kNsis;
  std::filesystem::path path;
};

// Writes the verified package into a new private folder under `temp_folder`, named
// "<product>-<version>-updater-" and 6 random letters and digits: an installer as
// "<product>-<version>-installer.exe" (or ".msi"), a zip archive extracted entry by entry. For a
// zip the installer is the first top-level entry whose extension is exactly "exe" or "msi".
[[nodiscard]] std::expected<InstallerPackage, UpdateError> prepare_package(
    std::span<const std::byte> bytes, PackageFormat kind, const std::filesystem::path& temp_folder,
    std::string_view product_name, std::string_view version);

}  // namespace zarvo::update
