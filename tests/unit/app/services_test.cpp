/*
 * Registers the program's services with a shell builder, builds an app from a prepared context and
 * checks the outcome. The updater's settings travel from that context through the build, which
 * either leaves them readable through the app's handle or stops with an error.
 */
#include <gtest/gtest.h>

#include "app/services.h"
#include "config/updater_config.h"
#include "shell/builder.h"

namespace zarvo::app {
namespace {

// The updater section is replaced after build_config has run, so the endpoint and mode come from
// the caller alone. The endpoint must parse as a URL, since its value is taken unchecked; plain
// http does parse, and is refused only by the build.
shell::AppContext context_with_updater(std::string_view endpoint,
                                       config::InstallMode mode = config::InstallMode::kPassive) {
  config::BuildSettings settings{
      .version = config::kVersion, .service_host = "tv.example.net", .maker_domain = "zarvo.tv"};
  shell::AppContext ctx{config::build_config(settings), {}};
  ctx.compiled.config.plugins.updater = config::UpdaterConfig{
      .endpoints = {config::Url::parse(endpoint).value()},
      .pubkey = "K",
      .windows = {.installMode = mode, .installerArgs = {}},
  };
  return ctx;
}

TEST(Services, RegisteredInOrder) {
  shell::Builder builder;
  register_services(builder);
  std::vector<std::string> names;
  for (const auto& s : builder.services()) {
    names.push_back(s.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"opener", "dialog", "updater"}));
  EXPECT_EQ(builder.bridge_key().size(), 64u);
  EXPECT_NE(builder.bridge_key(), shell::Builder().bridge_key());
}

TEST(Services, UpdaterReadsItsSettingsOnceWhenBuilt) {
  shell::Builder builder;
  register_services(builder);
  // kQuiet differs from the helper's default mode, so a fallback to kPassive would show.
  auto app = shell::build(std::move(builder),
                          context_with_updater("https://u.example/x", config::InstallMode::kQuiet));
  ASSERT_TRUE(app.has_value()) << app.error().message();
  // What the update task is given: the settings as the configuration holds them.
  const config::UpdaterConfig& cfg = app->handle().config().plugins.updater;
  EXPECT_EQ(cfg.endpoints.at(0).host(), "u.example");
  EXPECT_EQ(cfg.windows.installMode, config::InstallMode::kQuiet);
}

TEST(Services, InsecureEndpointStopsTheBuild) {
  shell::Builder builder;
  register_services(builder);
  auto app = shell::build(std::move(builder), context_with_updater("http://u.example/x"));
  ASSERT_FALSE(app.has_value());
  EXPECT_EQ(app.error().kind(), shell::ShellError::Kind::kPluginSettings);
  // The message must name the service in quotes as well as give the reason.
  EXPECT_NE(app.error().message().find("\"updater\""), std::string::npos);
  EXPECT_NE(app.error().message().find(config::kInsecureEndpointText), std::string::npos);
}

}  // namespace
}  // namespace zarvo::app
