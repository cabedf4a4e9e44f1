#include "update/exchange/manifest.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "base/try.h"

namespace zarvo::update {
namespace {

using nlohmann::json;

UpdateError missing_field(std::string_view key) {
  return manifest_error("missing field `" + std::string(key) + "`");
}
UpdateError invalid_type(std::string_view key, const json& value, std::string_view expected) {
  return manifest_error("invalid type for `" + std::string(key) + "`: found " +
                        std::string(value.type_name()) + ", expected " + std::string(expected));
}

// The value under `key`, or null when the key is absent or its value is null.
const json* field(const json& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::expected<std::optional<std::string>, UpdateError> optional_string(const json& object,
                                                                       std::string_view key) {
  const json* v = field(object, key);
  if (v == nullptr) {
    return std::nullopt;
  }
  if (!v->is_string()) {
    return std::unexpected(invalid_type(key, *v, "a string"));
  }
  return v->get<std::string>();
}

std::expected<config::Url, UpdateError> absolute_url(const std::string& text) {
  auto url = config::Url::parse(text);
  if (!url) {
    return std::unexpected(manifest_error(url.error().message()));
  }
  return *std::move(url);
}

std::expected<PlatformEntry, UpdateError> read_platform_entry(const json& value) {
  if (!value.is_object()) {
    return std::unexpected(invalid_type("platforms", value, "objects with `url` and `signature`"));
  }
  const auto url = ZARVO_TRY(optional_string(value, "url"));
  auto signature = ZARVO_TRY(optional_string(value, "signature"));
  if (!url) {
    return std::unexpected(missing_field("url"));
  }
  if (!signature) {
    return std::unexpected(missing_field("signature"));
  }
  return PlatformEntry{ZARVO_TRY(absolute_url(*url)), *std::move(signature)};
}

}  // namespace

std::expected<UpdateManifest, UpdateError> read_manifest(const json& value) {
  if (!value.is_object()) {
    return std::unexpected(manifest_error("invalid type: found " + std::string(value.type_name()) +
                                          ", expected an update manifest object"));
  }
  UpdateManifest m;

  // `name` is another spelling of `version`; one of them, not both.
  const json* version = field(value, "version");
  const json* name = field(value, "name");
  if (version != nullptr && name != nullptr) {
    return std::unexpected(manifest_error("duplicate field `version`"));
  }
  if (version == nullptr) {
    version = name;
  }
  if (version == nullptr) {
    return std::unexpected(missing_field("version"));
  }
  if (!version->is_string()) {
    return std::unexpected(invalid_type("version", *version, "a string"));
  }
  std::string_view version_text = version->get_ref<const std::string&>();
  while (version_text.starts_with('v')) {
    version_text.remove_prefix(1);
  }
  m.version = ZARVO_TRY(Version::parse(version_text));

  m.notes = ZARVO_TRY(optional_string(value, "notes"));

  const auto pub_date = ZARVO_TRY(optional_string(value, "pub_date"));
  if (pub_date) {
    auto date = DateTime::parse(*pub_date);
    if (!date) {
      return std::unexpected(
          manifest_error("invalid value for `pub_date`: " + date.error().message()));
    }
    m.pub_date = *date;
  }

  if (const json* platforms = field(value, "platforms")) {
    if (!platforms->is_object()) {
      return std::unexpected(invalid_type("platforms", *platforms, "an object"));
    }
    std::map<std::string, PlatformEntry> entries;
    for (const auto& [key, entry_value] : platforms->items()) {
      entries.emplace(key, ZARVO_TRY(read_platform_entry(entry_value)));
    }
    m.platforms = std::move(entries);
  }

  if (const auto url = ZARVO_TRY(optional_string(value, "url"))) {
    // Checked even when the static form does not use it.
    m.url = ZARVO_TRY(absolute_url(*url));
  }
  m.signature = ZARVO_TRY(optional_string(value, "signature"));

  if (!m.platforms) {
    if (!m.url) {
      return std::unexpected(manifest_error("the `url` field was not set on the updater response"));
    }
    if (!m.signature) {
      return std::unexpected(
          manifest_error("the `signature` field was not set on the updater response"));
    }
  }
  return m;
}

}  // namespace zarvo::update
