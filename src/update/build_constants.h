#pragma once

// What this build is, as the updater names it: target, arch and the installer kind it shipped as.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/build_settings.h"

namespace zarvo::update {

// The installer type the executable was packaged as.
enum class PackageKind { kDeb, kRpm, kAppImage, kMsi, kNsis, kNone };

// "deb", "rpm", "appimage", "msi", "nsis"; none for kNone.
std::optional<std::string_view> installer_name(PackageKind kind);

// The kind an installer name (or "none") stands for; none for an unknown text.
std::optional<PackageKind> package_kind_from_name(std::string_view name);

// What this build is: it picks the endpoint's URL and the manifest's platform entry.
struct BuildConstants {
  std::string target;  // "windows", "linux", "macos"
  std::string arch;    // "x86_64", ...
  PackageKind package_kind = PackageKind::kNone;

  // The installer name, or "unknown" when the build is not packaged.
  std::string_view bundle_type() const;

  // The platform keys to look for, most specific first: target-arch-installer (when packaged),
  // then target-arch.
  std::vector<std::string> platform_keys() const;
};

// The constants of a build's settings; a package kind the settings do not name is none.
BuildConstants build_constants_from(const config::BuildSettings& settings);

}  // namespace zarvo::update
