#pragma once

// The compiled-in application configuration: product, windows, security and plug-in settings.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/build_settings.h"
#include "config/icon.h"
#include "config/updater_config.h"
#include "config/version.h"
#include "config/window_entry.h"

namespace zarvo::config {

inline constexpr std::string_view kProductName = "ZARVO TV";
inline constexpr std::string_view kProductWord = "mirv";
inline constexpr std::string_view kMainTitle = "ZARVO TV — 실시간 TV · 라디오 · 팟캐스트";

enum class BridgePattern { kBrownfield, kIsolation };

struct SecurityConfig {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  bool freeze_prototype = false;
  BridgePattern pattern = BridgePattern::kBrownfield;
  bool asset_protocol_enabled = false;
  std::map<std::string, std::string> headers;
  std::vector<std::string> capabilities;
};

struct BuildConfig {
  std::string frontend_dist = "../dist";
  std::optional<std::string> dev_url;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
};

struct PackagingConfig {
  std::vector<std::string> icons;
  std::optional<std::string> publisher;
  std::optional<std::string> copyright;
  std::optional<std::string> short_description;
  std::optional<std::string> category;
};

// The settings of the native services, each under its service's name. Only the updater has any;
// "opener" and "dialog" run with their own defaults.
struct PluginSettings {
  UpdaterConfig updater;
};

// The compiled-in configuration; immutable once built.
struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::optional<std::string> main_binary_name;
  BuildConfig build;
  std::vector<WindowEntry> windows;
  SecurityConfig security;
  PackagingConfig packaging;
  bool tray_icon = false;
  bool with_global_api = false;
  PluginSettings plugins;

  // The entry with the given label, or null.
  const WindowEntry* window(std::string_view label) const;
};

struct PackageInfo {
  std::string name;
  std::string version;  // semantic version text
  std::string authors;
  std::string description;
  std::string crate_name;  // the internal package name
};

// Everything fixed at build time: the configuration, the package identity, the icon, and the
// settings it was made from, for the parts that take their values from there (the updater's
// limits, the extra authority and the window-only mode of test builds).
struct CompiledConfig {
  AppConfig config;
  PackageInfo package;
  Icon default_icon;
  BuildSettings build;
};

// The identifier: the maker's domain in reverse order followed by the product word.
std::string identifier_for(std::string_view maker_domain);

// Builds the configuration from a build's settings. The constants always parse, so this cannot
// fail for settings that passed the configure-time checks.
CompiledConfig build_config(const BuildSettings& settings);

}  // namespace zarvo::config
