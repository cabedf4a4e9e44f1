#pragma once

// The updater's settings, read and checked from the plug-in settings.

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_error.h"
#include "config/url.h"

namespace zarvo::config {

inline constexpr std::string_view kInsecureEndpointText =
    "The configured updater endpoint must use a secure protocol like `https`.";

enum class InstallMode { kBasicUi, kQuiet, kPassive };

struct WindowsUpdaterConfig {
  InstallMode installMode = InstallMode::kPassive;
  std::vector<std::string> installerArgs;
  friend bool operator==(const WindowsUpdaterConfig&, const WindowsUpdaterConfig&) = default;
};

// The JSON object under "updater" in the plug-in settings.
struct UpdaterConfig {
  std::vector<Url> endpoints;
  std::string pubkey;
  WindowsUpdaterConfig windows;
  bool dangerousInsecureTransportProtocol = false;
  bool dangerousAcceptInvalidCerts = false;
  bool dangerousAcceptInvalidHostnames = false;
  friend bool operator==(const UpdaterConfig&, const UpdaterConfig&) = default;
};

// The rule the settings keep however they were made: every endpoint is https unless the insecure
// transport switch is on. The shell wraps the error's reason as the settings error of the
// "updater" entry.
[[nodiscard]] std::expected<void, ConfigError> validate_updater_config(const UpdaterConfig& config);

// Reads the updater settings from their JSON form, then validates them as above.
[[nodiscard]] std::expected<UpdaterConfig, ConfigError> updater_config_from_json(
    const nlohmann::json& value);

}  // namespace zarvo::config
