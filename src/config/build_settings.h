#pragma once

// The values baked into this build when it is configured, and the one call that reads them.

#include <cstdint>
#include <string_view>

namespace zarvo::config {

// The largest update package a build downloads unless ZARVO_MAX_PACKAGE_BYTES, whose default in
// cmake/BuildSettings.cmake is the same, says otherwise.
inline constexpr std::uint64_t kDefaultMaxPackageBytes = std::uint64_t{2} << 30;

// The values a build bakes in (see cmake/BuildSettings.cmake).
struct BuildSettings {
  std::string_view version = {};       // the program's version, e.g. "1.14.0"
  std::string_view service_host = {};  // host or host:port
  std::string_view maker_domain = {};  // e.g. "zarvo.tv"
  std::string_view maker_name = {};
  std::string_view updater_pubkey = {};  // base64 of the minisign public key file
  std::string_view update_target = {};   // "windows", "linux", "macos"
  std::string_view update_arch = {};     // "x86_64", ...
  std::string_view package_kind = {};    // "deb", "rpm", "appimage", "msi", "nsis" or "none"
  std::string_view extra_ca_pem = {};    // empty in release builds
  std::uint64_t max_package_bytes = kDefaultMaxPackageBytes;  // the largest update package
  // Whether an update package's signature must name its version and platform.
  bool require_bound_signature = false;
};

// The settings of the build this program was linked with.
const BuildSettings& compiled_settings();

}  // namespace zarvo::config
