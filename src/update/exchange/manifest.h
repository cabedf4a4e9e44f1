#pragma once

// The update manifest the service answers with, read and checked.

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <map>
#include <optional>
#include <string>

#include "config/url.h"
#include "update/exchange/rfc3339.h"
#include "update/exchange/version.h"
#include "update/update_error.h"

namespace zarvo::update {

// One platform's package in a manifest's static form.
struct PlatformEntry {
  config::Url url;
  std::string signature;
};

// The endpoint's answer. Static form: `platforms` is set; dynamic form: `url` and `signature`
// are both set at the top level.
struct UpdateManifest {
  Version version;
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<config::Url> url;
  std::optional<std::string> signature;
};

// Reads a manifest from a JSON value. Keys are matched exactly, unknown keys are skipped and a
// null value counts as absent. Every failure is a manifest error with its text.
[[nodiscard]] std::expected<UpdateManifest, UpdateError> read_manifest(const nlohmann::json& value);

}  // namespace zarvo::update
