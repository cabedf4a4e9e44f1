#pragma once

// The update check: asks the endpoints in turn and picks this platform's package from the answer.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "config/updater_config.h"
#include "config/url.h"
#include "update/build_constants.h"
#include "update/exchange/http_client.h"
#include "update/exchange/manifest.h"
#include "update/exchange/version.h"
#include "update/package/pending_update.h"
#include "update/package/process_info.h"
#include "update/update_error.h"

namespace zarvo::update {

// What the running program supplies besides its configuration.
struct CheckerEnvironment {
  BuildConstants build;
  std::string extra_ca_pem;  // demo and test builds; empty otherwise
  ProcessInfo process;
  PreExitHook pre_exit_hook;
  // Runs when the installer could not be started after the pre-exit hook: the program goes on.
  PreExitHook exit_abandoned_hook;
  // The size limit and the signature rule of this build; the platform keys are filled in from
  // `build`.
  PackageRules package_rules;
};

// One check against the update endpoints.
class UpdateChecker {
 public:
  // Fails with the no-endpoints error, the operating system's error when the executable is
  // unknown, or the extract-path error when it has no parent folder.
  [[nodiscard]] static std::expected<UpdateChecker, UpdateError> create(
      const config::UpdaterConfig& config, const config::PackageInfo& package,
      CheckerEnvironment environment);

  // Asks each endpoint in turn; returns the newer version found, none, or the error. Blocks on
  // the network, so it runs on a worker thread.
  [[nodiscard]] std::expected<std::optional<PendingUpdate>, UpdateError> check() const;

  const std::filesystem::path& executable() const { return executable_; }
  const std::filesystem::path& extract_folder() const { return extract_folder_; }

 private:
  UpdateChecker() = default;

  [[nodiscard]] std::expected<PendingUpdate, UpdateError> pending_update(
      UpdateManifest manifest) const;

  std::vector<config::Url> endpoints_;
  Version current_version_;
  std::string product_name_;
  HttpClientOptions http_options_;
  std::string pubkey_;
  config::WindowsUpdaterConfig windows_;
  BuildConstants build_;
  std::vector<std::string> program_arguments_;
  PreExitHook pre_exit_hook_;
  PreExitHook exit_abandoned_hook_;
  PackageRules package_rules_;
  std::filesystem::path executable_;
  std::filesystem::path extract_folder_;
};

}  // namespace zarvo::update
