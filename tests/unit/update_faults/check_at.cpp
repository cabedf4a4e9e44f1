/*
 * Runs one update check against a single endpoint, with a fixed build and package identity, so a
 * test varies just the URL and the plain http setting.
 */
#include "check_at.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/https_server.h"
#include "support/tls.h"

namespace zarvo::update {

std::expected<std::optional<PendingUpdate>, UpdateError> check_at(const std::string& url,
                                                                  bool insecure_allowed) {
  config::UpdaterConfig cfg;
  cfg.endpoints.push_back(config::Url::parse(url).value());
  // `value()` throws on a URL that does not parse, which fails the calling test.
  cfg.pubkey = "unused";
  cfg.dangerousInsecureTransportProtocol = insecure_allowed;
  // The test CA is passed in so that certificates it issued for the local servers can verify.
  auto checker = UpdateChecker::create(
      cfg, config::PackageInfo{.name = "ZARVO TV", .version = "1.14.0"},
      CheckerEnvironment{.build = {"windows", "x86_64", PackageKind::kNsis},
                         .extra_ca_pem = testing::tls_files().ca_pem,
                         .process = {.arguments = {"/opt/zarvo/mirv"},
                                     .executable = std::filesystem::path("/opt/zarvo/mirv")}});
  EXPECT_TRUE(checker.has_value());
  return checker->check();
}

}  // namespace zarvo::update
