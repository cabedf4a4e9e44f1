/*
 * Turns a JSON object into updater settings, stopping at the first fault with a ConfigError.
 * updater_config_from_json reads the endpoints, the key, the Windows part and the switches in
 * turn, and runs validate_updater_config last on the filled result. The readers share one
 * convention: a null member counts as absent, and only the public key must be present. Keys that
 * no reader looks up are ignored.
 */
#include "config/updater_config.h"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <utility>

#include "base/try.h"

namespace zarvo::config {
namespace {

using nlohmann::json;

ConfigError setting_error(std::string text) {
  return {ConfigError::Kind::kSetting, std::move(text)};
}
ConfigError missing_field(std::string_view key) {
  return setting_error("missing field `" + std::string(key) + "`");
}
ConfigError invalid_type(std::string_view key, std::string_view expected) {
  return setting_error("invalid type for `" + std::string(key) + "`, expected " +
                       std::string(expected));
}

// A boolean under its camel-case key or its hyphenated lower-case form.
std::expected<bool, ConfigError> read_switch(const json& object, std::string_view camel,
                                             std::string_view hyphenated) {
  // Empty means neither spelling was met, which keeps an explicit false apart from no value: false
  // under both keys is a duplicate, while null under one and true under the other gives true.
  std::optional<bool> result;
  for (const std::string_view key : {camel, hyphenated}) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
      continue;
    }
    if (!it->is_boolean()) {
      return std::unexpected(invalid_type(key, "a boolean"));
    }
    if (result.has_value()) {
      return std::unexpected(setting_error("duplicate field `" + std::string(camel) + "`"));
    }
    result = it->get<bool>();
  }
  return result.value_or(false);
}

// A null value gives the defaults of WindowsUpdaterConfig, as does an object without either key.
std::expected<WindowsUpdaterConfig, ConfigError> read_windows(const json& value) {
  WindowsUpdaterConfig out;
  if (value.is_null()) {
    return out;
  }
  if (!value.is_object()) {
    return std::unexpected(invalid_type("windows", "an object"));
  }
  if (const auto mode = value.find("installMode"); mode != value.end() && !mode->is_null()) {
    // A value that is not a string, such as 3, equals none of these names and ends in the
    // unknown-variant error, so no type check comes first.
    if (*mode == "basicUi") {
      out.installMode = InstallMode::kBasicUi;
    } else if (*mode == "quiet") {
      out.installMode = InstallMode::kQuiet;
    } else if (*mode == "passive") {
      out.installMode = InstallMode::kPassive;
    } else {
      return std::unexpected(setting_error(
          "unknown variant for `installMode`, expected one of `basicUi`, `quiet`, `passive`"));
    }
  }
  if (const auto args = value.find("installerArgs"); args != value.end() && !args->is_null()) {
    if (!args->is_array()) {
      return std::unexpected(invalid_type("installerArgs", "a sequence of strings"));
    }
    for (const auto& a : *args) {
      if (!a.is_string()) {
        return std::unexpected(invalid_type("installerArgs", "a sequence of strings"));
      }
      out.installerArgs.push_back(a.get<std::string>());
    }
  }
  return out;
}

}  // namespace

// Compares each scheme with lower-case "https" exactly and stops at the first that differs; an
// empty endpoint list passes.
std::expected<void, ConfigError> validate_updater_config(const UpdaterConfig& config) {
  if (!config.dangerousInsecureTransportProtocol) {
    for (const auto& e : config.endpoints) {
      if (e.scheme() != "https") {
        return std::unexpected(
            ConfigError(ConfigError::Kind::kInsecureEndpoint, std::string(kInsecureEndpointText)));
      }
    }
  }
  return {};
}

std::expected<UpdaterConfig, ConfigError> updater_config_from_json(const json& value) {
  if (!value.is_object()) {
    return std::unexpected(invalid_type("updater", "an object"));
  }
  UpdaterConfig cfg;

  if (const auto eps = value.find("endpoints"); eps != value.end() && !eps->is_null()) {
    if (!eps->is_array()) {
      return std::unexpected(invalid_type("endpoints", "a sequence of URLs"));
    }
    for (const auto& e : *eps) {
      if (!e.is_string()) {
        return std::unexpected(invalid_type("endpoints", "a sequence of URLs"));
      }
      // The macro returns from this whole function, so one bad URL rejects the configuration
      // instead of being skipped.
      cfg.endpoints.push_back(ZARVO_TRY(Url::parse(e.get<std::string>())));
    }
  }

  const auto pubkey = value.find("pubkey");
  if (pubkey == value.end() || pubkey->is_null()) {
    return std::unexpected(missing_field("pubkey"));
  }
  if (!pubkey->is_string()) {
    return std::unexpected(invalid_type("pubkey", "a string"));
  }
  cfg.pubkey = pubkey->get<std::string>();

  // Null needs no test here because read_windows takes it.
  if (const auto w = value.find("windows"); w != value.end()) {
    cfg.windows = ZARVO_TRY(read_windows(*w));
  }

  // Ties both spellings to the field they set, so that one loop serves every switch.
  struct Switch {
    std::string_view camel;
    std::string_view hyphenated;
    bool UpdaterConfig::*member;
  };
  static constexpr std::array kSwitches{
      Switch{"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol",
             &UpdaterConfig::dangerousInsecureTransportProtocol},
      Switch{"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs",
             &UpdaterConfig::dangerousAcceptInvalidCerts},
      Switch{"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames",
             &UpdaterConfig::dangerousAcceptInvalidHostnames},
  };
  for (const auto& s : kSwitches) {
    // An absent switch is written as false, whatever the field's own default.
    cfg.*s.member = ZARVO_TRY(read_switch(value, s.camel, s.hyphenated));
  }

  // Runs after the loop because it reads dangerousInsecureTransportProtocol: any earlier, an http
  // endpoint would be judged by the field's default, not by the switch in the JSON.
  ZARVO_TRY(validate_updater_config(cfg));
  return cfg;
}

}  // namespace zarvo::config
