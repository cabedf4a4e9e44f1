#include "update/exchange/checker.h"

#include <nlohmann/json.hpp>

#include <new>
#include <utility>

#include "base/try.h"
#include "update/exchange/endpoint.h"
#include "update/exchange/manifest.h"

namespace zarvo::update {
namespace {

constexpr std::string_view kAcceptJson = "application/json";

// A manifest is a few kilobytes; a body past this is an endless or hostile answer, and reading it
// on would only end in the program running out of memory.
constexpr std::size_t kMaxManifestBytes = std::size_t{64} << 20;

// ["a", "b"]
std::string quoted_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += (i == 0 ? "\"" : ", \"") + items[i] + "\"";
  }
  return out + "]";
}

}  // namespace

std::expected<UpdateChecker, UpdateError> UpdateChecker::create(const config::UpdaterConfig& config,
                                                                const config::PackageInfo& package,
                                                                CheckerEnvironment environment) {
  if (config.endpoints.empty()) {
    return std::unexpected(UpdateError::no_endpoints());
  }
  if (!environment.process.executable) {
    return std::unexpected(
        UpdateError(UpdateError::Kind::kIo, environment.process.executable.error()));
  }
  const std::filesystem::path& executable = *environment.process.executable;
  // A bare name or the root folder has no parent to put the package beside.
  if (!executable.has_relative_path() || executable.parent_path().empty()) {
    return std::unexpected(UpdateError::extract_path());
  }
  auto current = Version::parse(package.version);
  if (!current) {
    return std::unexpected(manifest_error("invalid package version: " + current.error().message()));
  }

  UpdateChecker c;
  c.endpoints_ = config.endpoints;
  c.current_version_ = *std::move(current);
  c.product_name_ = package.name;
  c.http_options_ = HttpClientOptions{
      .accept_invalid_certs = config.dangerousAcceptInvalidCerts,
      .accept_invalid_hostnames = config.dangerousAcceptInvalidHostnames,
      .extra_ca_pem = std::move(environment.extra_ca_pem),
      .https_only = !config.dangerousInsecureTransportProtocol,
  };
  c.pubkey_ = config.pubkey;
  c.windows_ = config.windows;
  c.build_ = std::move(environment.build);
  c.program_arguments_ = std::move(environment.process.arguments);
  c.pre_exit_hook_ = std::move(environment.pre_exit_hook);
  c.exit_abandoned_hook_ = std::move(environment.exit_abandoned_hook);
  c.package_rules_ = std::move(environment.package_rules);
  c.package_rules_.platform_keys = c.build_.platform_keys();
  c.executable_ = executable;
  c.extract_folder_ = executable.parent_path();
  return c;
}

std::expected<std::optional<PendingUpdate>, UpdateError> UpdateChecker::check() const {
  std::optional<UpdateError> latest_error;
  std::optional<UpdateManifest> manifest;
  const std::string current_text = current_version_.to_string();

  for (const config::Url& endpoint : endpoints_) {
    const config::Url url = ZARVO_TRY(fill_endpoint(endpoint, current_text, build_));
    long status = 0;
    std::string body;
    bool too_large = false;
    bool out_of_memory = false;
    const auto wants_body = [](long s) { return s >= 200 && s <= 299 && s != 204; };
    auto head = http_get(
        url.str(), kAcceptJson, http_options_,
        [&](const HttpResponseHead& h) {
          status = h.status;
          return wants_body(h.status);
        },
        [&](std::span<const std::byte> chunk) {
          if (chunk.size() > kMaxManifestBytes - body.size()) {
            too_large = true;
            return false;
          }
          try {
            body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
          } catch (const std::bad_alloc&) {
            out_of_memory = true;
            return false;
          }
          return true;
        });
    if (!head && (too_large || out_of_memory)) {
      return std::unexpected(UpdateError(
          UpdateError::Kind::kHttp,
          head.error().message() + (too_large ? ": the manifest is larger than " +
                                                    std::to_string(kMaxManifestBytes >> 20) + " MiB"
                                              : std::string(": out of memory while reading it"))));
    }
    if (!head) {
      // A client that cannot be set up and a body that could not be read end the check; a
      // request that got no answer leaves the next endpoint to try.
      if (status != 0 || head.error().kind() == UpdateError::Kind::kClientSetup) {
        return std::unexpected(head.error());
      }
      latest_error = head.error();
      continue;
    }
    if (status == 204) {
      return std::nullopt;
    }
    if (!wants_body(status)) {
      continue;
    }
    nlohmann::json json;
    try {
      json = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    } catch (const std::bad_alloc&) {
      json = nlohmann::json(nlohmann::json::value_t::discarded);
    }
    body = {};
    if (json.is_discarded()) {
      return std::unexpected(body_error(BodyErrorForm::kWithUrl, url.str()));
    }
    auto read = read_manifest(json);
    if (!read) {
      latest_error = read.error();
      continue;
    }
    latest_error.reset();
    manifest = *std::move(read);
    break;
  }

  if (latest_error) {
    return std::unexpected(*latest_error);
  }
  if (!manifest) {
    return std::unexpected(UpdateError::no_manifest());
  }
  if (!(manifest->version > current_version_)) {
    return std::nullopt;
  }
  return ZARVO_TRY(pending_update(*std::move(manifest)));
}

std::expected<PendingUpdate, UpdateError> UpdateChecker::pending_update(
    UpdateManifest manifest) const {
  std::optional<config::Url> download_url;
  std::string signature;
  if (manifest.platforms) {
    const std::vector<std::string> keys = build_.platform_keys();
    for (const auto& key : keys) {
      if (const auto it = manifest.platforms->find(key); it != manifest.platforms->end()) {
        download_url = it->second.url;
        signature = it->second.signature;
        break;
      }
    }
    if (!download_url) {
      return std::unexpected(UpdateError(UpdateError::Kind::kFallbackPlatforms,
                                         "None of the fallback platforms `" + quoted_list(keys) +
                                             "` were found in the response `platforms` object"));
    }
  } else {
    // The reader guarantees both in the dynamic form.
    download_url = manifest.url;
    signature = manifest.signature.value_or("");
  }

  return PendingUpdate{
      .version = manifest.version.to_string(),
      .current_version = current_version_.to_string(),
      .date = manifest.pub_date,
      .notes = std::move(manifest.notes),
      .download_url = *std::move(download_url),
      .signature = std::move(signature),
      .product_name = product_name_,
      .http_options = http_options_,
      .pubkey = pubkey_,
      .install_mode = windows_.installMode,
      .installer_args = windows_.installerArgs,
      .program_arguments = program_arguments_,
      .pre_exit_hook = pre_exit_hook_,
      .exit_abandoned_hook = exit_abandoned_hook_,
      .package_rules = package_rules_,
  };
}

}  // namespace zarvo::update
