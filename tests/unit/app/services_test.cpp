/*
 * Checks what register_services puts into a Builder and how the updater's settings fare when the
 * application is built. Settings travel inside the context's plugin section; shell::build then
 * either yields an app whose updater state can be read through its handle, or an error that stops
 * startup.
 */
#include <gtest/gtest.h>

#include "app/services.h"
#include "config/updater_config.h"
#include "shell/builder.h"

namespace zarvo::app {
namespace {

shell::AppContext context_with_updater(nlohmann::json updater) {
  config::BuildSettings settings{
      .version = config::kVersion, .service_host = "tv.example.net", .maker_domain = "zarvo.tv"};
  shell::AppContext ctx{config::build_config(settings), {}};
  // Replaces the updater section that build_config may have filled, so a test controls those
  // settings completely while the rest stays a normal configuration.
  ctx.compiled.config.plugins["updater"] = std::move(updater);
  return ctx;
}

TEST(Services, RegisteredInOrder) {
  shell::Builder builder;
  register_services(builder);
  std::vector<std::string> names;
  for (const auto& s : builder.services()) {
    names.push_back(s.name);
  }
  // Compares an ordered list, so moving a registration fails as surely as dropping one.
  EXPECT_EQ(names, (std::vector<std::string>{"opener", "dialog", "updater"}));
  EXPECT_EQ(builder.bridge_key().size(), 64u);
  // Two builders must not share a key; a constant would pass the length check above but fail here.
  EXPECT_NE(builder.bridge_key(), shell::Builder().bridge_key());
}

TEST(Services, UpdaterReadsItsSettingsOnceWhenBuilt) {
  shell::Builder builder;
  register_services(builder);
  auto app = shell::build(std::move(builder),
                          context_with_updater({{"endpoints", {"https://u.example/x"}},
                                                {"pubkey", "K"},
                                                {"windows", {{"installMode", "quiet"}}}}));
  ASSERT_TRUE(app.has_value()) << app.error().description;
  auto cfg = app->handle().state<config::UpdaterConfig>("updater");
  // The state is looked up by service name and type, and null would mean that no settings were
  // stored.
  ASSERT_NE(cfg, nullptr);
  EXPECT_EQ(cfg->endpoints.at(0).host(), "u.example");
  EXPECT_EQ(cfg->windows.installMode, config::InstallMode::kQuiet);
}

TEST(Services, InsecureEndpointStopsTheBuild) {
  shell::Builder builder;
  register_services(builder);
  // Apart from the plain http endpoint these settings resemble those the previous test builds
  // with.
  auto app =
      shell::build(std::move(builder),
                   context_with_updater({{"endpoints", {"http://u.example/x"}}, {"pubkey", "K"}}));
  ASSERT_FALSE(app.has_value());
  EXPECT_EQ(app.error().kind, shell::ShellError::Kind::kPluginSettings);
  // The message has to name both the service at fault and the reason, as the build covers several
  // services.
  EXPECT_NE(app.error().description.find("\"updater\""), std::string::npos);
  EXPECT_NE(app.error().description.find(config::kInsecureEndpointText), std::string::npos);
}

}  // namespace
}  // namespace zarvo::app
