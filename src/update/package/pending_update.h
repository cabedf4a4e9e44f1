#pragma once

// An update found and not yet installed: its package and what the package must satisfy.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/build_settings.h"
#include "config/updater_config.h"
#include "config/url.h"
#include "update/exchange/http_client.h"
#include "update/exchange/rfc3339.h"
#include "update/package/release_binding.h"

namespace zarvo::update {

// What a downloaded package must satisfy besides its signature.
struct PackageRules {
  std::uint64_t max_bytes = config::kDefaultMaxPackageBytes;
  BindingRule binding = BindingRule::kWhenPresent;
  // This build's platform keys; a signature bound to a release must name one of them.
  std::vector<std::string> platform_keys;
};

// Asks the window shell to release its resources as before a normal exit.
using PreExitHook = std::function<void()>;

// A newer version the endpoint offered, with everything the download and installation need.
struct PendingUpdate {
  std::string version;          // canonical text of the offered version, e.g. "1.15.0"
  std::string current_version;  // the running version, e.g. "1.14.0"
  std::optional<DateTime> date;
  std::optional<std::string> notes;
  config::Url download_url;
  std::string signature;  // the text of the package's signature file
  std::string product_name;
  // The transport settings of the check, reused for the download: both certificate switches and
  // the extra CA of demo and test builds.
  HttpClientOptions http_options;
  std::string pubkey;
  config::InstallMode install_mode = config::InstallMode::kPassive;
  std::vector<std::string> installer_args;
  std::vector<std::string> program_arguments;  // the program path first
  PreExitHook pre_exit_hook;
  // Runs when the installer could not be started after the pre-exit hook had run.
  PreExitHook exit_abandoned_hook;
  PackageRules package_rules;
};

}  // namespace zarvo::update
