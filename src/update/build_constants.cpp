/*
 * Maps package kinds to installer names and back through one table, and turns build settings into
 * the constants that select an update. kNone has no row in the table, so it yields no installer
 * name: the bundle type becomes "unknown" and the installer-specific platform key is left out.
 */
#include "update/build_constants.h"

#include <array>
#include <utility>

namespace zarvo::update {
namespace {

constexpr std::array<std::pair<PackageKind, std::string_view>, 5> kInstallerNames{{
    {PackageKind::kDeb, "deb"},
    {PackageKind::kRpm, "rpm"},
    {PackageKind::kAppImage, "appimage"},
    {PackageKind::kMsi, "msi"},
    {PackageKind::kNsis, "nsis"},
}};

}  // namespace

std::optional<std::string_view> installer_name(PackageKind kind) {
  for (const auto& [k, name] : kInstallerNames) {
    if (k == kind) {
      return name;
    }
  }
  return std::nullopt;
}

// "none" is matched by hand because the table has no row for it; otherwise it would look like an
// unknown text.
std::optional<PackageKind> package_kind_from_name(std::string_view name) {
  if (name == "none") {
    return PackageKind::kNone;
  }
  for (const auto& [kind, n] : kInstallerNames) {
    if (n == name) {
      return kind;
    }
  }
  return std::nullopt;
}

std::string_view BuildConstants::bundle_type() const {
  return installer_name(package_kind).value_or("unknown");
}

std::vector<std::string> BuildConstants::platform_keys() const {
  std::vector<std::string> keys;
  if (const auto installer = installer_name(package_kind)) {
    keys.push_back(target + "-" + arch + "-" + std::string(*installer));
  }
  // For "windows", "x86_64" and kMsi the list is "windows-x86_64-msi", then "windows-x86_64".
  keys.push_back(target + "-" + arch);
  return keys;
}

BuildConstants build_constants_from(const config::BuildSettings& settings) {
  return BuildConstants{
      .target = std::string(settings.update_target),
      .arch = std::string(settings.update_arch),
      .package_kind = package_kind_from_name(settings.package_kind).value_or(PackageKind::kNone),
  };
}

}  // namespace zarvo::update
