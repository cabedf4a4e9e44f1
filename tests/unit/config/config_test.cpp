/*
 * Checks how build settings become the compiled configuration and how a window entry is read from
 * JSON. Expected values are mostly written as JSON and run through the same readers, then compared
 * as whole structs, which ties the compiled values to the configuration's key names. The remaining
 * tests pin the reader's defaults, the value forms it accepts and the errors it returns.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/app_config.h"

namespace zarvo::config {
namespace {

// Fixed inputs, so the expected values below do not depend on the settings this test binary was
// built with.
const BuildSettings kSettings{
    .version = "1.15.2",
    .service_host = "tv.example.net",
    .maker_domain = "zarvo.tv",
    .maker_name = "ZARVO Media",
    .updater_pubkey = "KEY",
    .update_target = "linux",
    .update_arch = "x86_64",
    .package_kind = "none",
    .extra_ca_pem = "",
};

TEST(AppConfig, CarriesTheCompiledValues) {
  const CompiledConfig c = build_config(kSettings);
  EXPECT_EQ(c.config.product_name, "ZARVO TV");
  EXPECT_EQ(c.config.version, "1.15.2");
  EXPECT_EQ(c.config.identifier, "tv.zarvo.mirv");
  EXPECT_EQ(c.config.build.frontend_dist, "../dist");
  EXPECT_FALSE(c.config.security.csp.has_value());
  EXPECT_FALSE(c.config.security.freeze_prototype);
  EXPECT_EQ(c.config.security.pattern, BridgePattern::kBrownfield);
  EXPECT_FALSE(c.config.security.asset_protocol_enabled);
  EXPECT_TRUE(c.config.security.capabilities.empty());
  EXPECT_FALSE(c.config.tray_icon);
  EXPECT_EQ(
      c.config.packaging.icons,
      (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(c.package.name, "ZARVO TV");
  EXPECT_EQ(c.package.version, "1.15.2");
  // A build's settings carry the project version unless the build raised it.
  EXPECT_EQ(compiled_settings().version, kVersion);
  EXPECT_EQ(c.package.authors, "ZARVO Media");
  EXPECT_EQ(c.package.description, "ZARVO TV — 실시간 TV · 라디오 · 팟캐스트");
  EXPECT_EQ(c.package.crate_name, "mirv");
  // The updater's settings are those its JSON form spells, as the configuration's keys name them.
  const auto updater = updater_config_from_json(nlohmann::json::parse(R"({
              "endpoints": ["https://tv.example.net/api/app/update/{{target}}/{{arch}}/{{current_version}}"],
              "pubkey": "KEY",
              "windows": {"installMode": "passive"}})"));
  ASSERT_TRUE(updater.has_value()) << updater.error().message();
  // The endpoint takes its host from service_host, and its three placeholders are still unfilled
  // at this stage.
  EXPECT_EQ(c.config.plugins.updater, *updater);
}

TEST(AppConfig, MainWindowIsTheOnlyWindow) {
  const CompiledConfig c = build_config(kSettings);
  ASSERT_EQ(c.config.windows.size(), 1u);
  const WindowEntry* main = c.config.window("main");
  // Stops the test here if no window has the label, because the pointer is dereferenced below.
  ASSERT_NE(main, nullptr);

  // Every value that differs from the defaults, spelled with the configuration's key names.
  auto expected = window_entry_from_json(nlohmann::json::parse(R"({
      "label": "main", "create": true, "url": "https://tv.example.net/",
      "center": true, "width": 1280, "height": 800, "minWidth": 360, "minHeight": 480,
      "title": "ZARVO TV — 실시간 TV · 라디오 · 팟캐스트", "theme": "dark",
      "backgroundColor": [10, 10, 15, 255]})"));
  ASSERT_TRUE(expected.has_value()) << expected.error().message();
  // Keys left out of the JSON take the reader's defaults, so this also fails when the main window
  // departs from a default that the JSON does not mention.
  EXPECT_EQ(*main, *expected);
  EXPECT_EQ(main->url.kind, PageRef::Kind::kExternal);
  // The comparison above leans on the reader's defaults, and a changed default could move both
  // sides together. These checks hold the values on their own.
  EXPECT_FALSE(main->maxWidth.has_value());
  EXPECT_FALSE(main->maxHeight.has_value());
  EXPECT_FALSE(main->proxyUrl.has_value());
  EXPECT_FALSE(main->additionalBrowserArgs.has_value());
  EXPECT_FALSE(main->incognito);
  EXPECT_FALSE(main->zoomHotkeysEnabled);
}

// An empty object is a complete entry: no key is required. The page then is the local
// "index.html", unlike the main window's external address, and the theme stays unset rather than
// falling to light or dark.
TEST(WindowEntry, DefaultsWhenKeysAreAbsent) {
  auto w = window_entry_from_json(nlohmann::json::object());
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(w->label, "main");
  EXPECT_EQ(w->url, (PageRef{PageRef::Kind::kLocal, "index.html"}));
  EXPECT_EQ(w->width, 800);
  EXPECT_EQ(w->height, 600);
  EXPECT_FALSE(w->center);
  EXPECT_TRUE(w->resizable);
  EXPECT_TRUE(w->dragDropEnabled);
  EXPECT_TRUE(w->generalAutofillEnabled);
  EXPECT_TRUE(w->shadow);
  EXPECT_FALSE(w->theme.has_value());
  EXPECT_EQ(w->scrollBarStyle, ScrollBarStyle::kDefault);
}

TEST(WindowEntry, ReadsEveryKindOfValue) {
  auto w = window_entry_from_json(nlohmann::json::parse(R"({
      "preventOverflow": {"width": 10, "height": 20}, "theme": "light",
      "backgroundColor": {"red": 1, "green": 2, "blue": 3},
      "backgroundThrottling": "suspend", "scrollBarStyle": "fluentOverlay",
      "windowEffects": {"effects": ["mica"], "radius": 4},
      "proxyUrl": "socks5://p:1080", "devtools": true, "x": 5, "y": 6})"));
  ASSERT_TRUE(w.has_value()) << w.error().message();
  EXPECT_EQ(w->preventOverflow, PreventOverflow(LogicalSize{10, 20}));
  EXPECT_EQ(w->theme, Theme::kLight);
  // A colour given as an object may leave out alpha, which becomes 255, fully opaque. The main
  // window's colour uses the other form, an array of numbers.
  EXPECT_EQ(w->backgroundColor, (Color{1, 2, 3, 255}));
  EXPECT_EQ(w->backgroundThrottling, BackgroundThrottling::kSuspend);
  EXPECT_EQ(w->scrollBarStyle, ScrollBarStyle::kFluentOverlay);
  ASSERT_TRUE(w->windowEffects.has_value());
  EXPECT_EQ(w->windowEffects->effects, std::vector<std::string>{"mica"});
  EXPECT_EQ(w->proxyUrl, "socks5://p:1080");
  EXPECT_EQ(w->devtools, true);
  EXPECT_EQ(w->x, 5);
}

// The JSON itself is well formed in each case, so the failure comes from the reader, as a returned
// error. A wrong type, an unknown theme name and a colour part of 300, above the 255 a byte can
// hold, all count as setting errors, and the number 1 is not taken for true.
TEST(WindowEntry, WrongTypeNamesTheKey) {
  struct Case {
    const char* json;
    const char* key;
  };
  for (const Case& c :
       {Case{R"({"width": "wide"})", "`width`"}, Case{R"({"theme": "blue"})", "`theme`"},
        Case{R"({"backgroundColor": [300, 0, 0]})", "`backgroundColor`"},
        Case{R"({"center": 1})", "`center`"}}) {
    auto w = window_entry_from_json(nlohmann::json::parse(c.json));
    ASSERT_FALSE(w.has_value()) << c.json;
    EXPECT_EQ(w.error().kind(), ConfigError::Kind::kSetting) << c.json;
    // The key is sought with its backticks, so the message has to quote the key and not merely
    // contain the word.
    EXPECT_NE(w.error().message().find(c.key), std::string::npos) << w.error().message();
  }
}

// The domain's labels are reversed and ".mirv" is added at the end: "example.com" becomes
// "com.example", then "com.example.mirv".
TEST(AppConfig, IdentifierReversesTheMakersDomain) {
  EXPECT_EQ(identifier_for("zarvo.tv"), "tv.zarvo.mirv");
  EXPECT_EQ(identifier_for("example.com"), "com.example.mirv");
}

}  // namespace
}  // namespace zarvo::config
