/*
 * Turns the values baked into a build into one complete configuration: window, updater settings,
 * package identity and icon. Fields not set here keep the defaults of their structs. The two
 * lookups search the finished result by window label or service name and return pointers or
 * references into it, so the configuration must outlive what they return.
 */
#include "config/app_config.h"

#include <ranges>
#include <vector>

namespace zarvo::config {

const WindowEntry* AppConfig::window(std::string_view label) const {
  for (const auto& w : windows) {
    if (w.label == label) {
      return &w;
    }
  }
  return nullptr;
}

const nlohmann::json& AppConfig::plugin_settings(std::string_view service) const {
  // Static, because the caller gets a reference that has to stay valid after the return.
  static const nlohmann::json kNone;
  const auto it = plugins.find(service);
  return it == plugins.end() ? kNone : it->second;
}

// Splits at the dots and appends the labels from last to first, each followed by a dot, so
// "zarvo.tv" gives "tv.zarvo." and then "tv.zarvo.mirv".
std::string identifier_for(std::string_view maker_domain) {
  std::vector<std::string_view> labels;
  for (const auto label : std::views::split(maker_domain, '.')) {
    labels.emplace_back(label.begin(), label.end());
  }
  std::string out;
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
    out.append(*it);
    out.push_back('.');
  }
  out += kProductWord;
  return out;
}

namespace {

WindowEntry main_window(const BuildSettings& settings) {
  WindowEntry w;
  w.label = "main";
  w.create = true;
  w.url = PageRef{PageRef::Kind::kExternal, "https://" + std::string(settings.service_host) + "/"};
  w.center = true;
  w.width = 1280;
  w.height = 800;
  w.minWidth = 360;
  w.minHeight = 480;
  w.title = std::string(kMainTitle);
  w.theme = Theme::kDark;
  w.backgroundColor = Color{10, 10, 15, 255};
  return w;
}

// The braces decide the JSON shape: endpoints becomes an array of one string, windows an object.
// The names in double braces stay in the URL as literal text here.
nlohmann::json updater_settings(const BuildSettings& settings) {
  return {
      {"endpoints",
       {"https://" + std::string(settings.service_host) +
        "/api/app/update/{{target}}/{{arch}}/{{current_version}}"}},
      {"pubkey", std::string(settings.updater_pubkey)},
      {"windows", {{"installMode", "passive"}}},
  };
}

}  // namespace

CompiledConfig build_config(const BuildSettings& settings) {
  CompiledConfig out;
  AppConfig& c = out.config;
  c.product_name = std::string(kProductName);
  c.version = std::string(settings.version);
  c.identifier = identifier_for(settings.maker_domain);
  c.windows.push_back(main_window(settings));
  c.packaging.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                       "icons/icon.icns", "icons/icon.ico"};
  c.plugins.emplace("updater", updater_settings(settings));

  out.package = PackageInfo{
      .name = std::string(kProductName),
      .version = std::string(settings.version),
      .authors = std::string(settings.maker_name),
      .description = std::string(kMainTitle),
      .crate_name = std::string(kProductWord),
  };
  out.default_icon = draw_default_icon();
  // Copies the string views, not their characters, so the storage behind the settings must outlive
  // the result.
  out.build = settings;
  return out;
}

}  // namespace zarvo::config
