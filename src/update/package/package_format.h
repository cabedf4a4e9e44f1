#pragma once

// What kind of package the downloaded bytes are, told from their first bytes.

#include <cstddef>
#include <expected>
#include <span>

#include "update/update_error.h"

namespace zarvo::update {

enum class PackageFormat { kZip, kNsis, kMsi };

// Tells the package kind by its first bytes: a zip archive, a Windows executable (taken as an
// NSIS installer) or a Windows Installer package; anything else is refused.
[[nodiscard]] std::expected<PackageFormat, UpdateError> recognise_package(
    std::span<const std::byte> bytes);

}  // namespace zarvo::update
