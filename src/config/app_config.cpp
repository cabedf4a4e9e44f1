/*
 * Assembles the compiled-in configuration from the build's settings and looks up windows in it.
 * build_config is the entry point: it fills the application settings with one main window, an icon
 * list and the updater's endpoint, then the package identity and the drawn icon. A service host
 * that yields no valid URL ends the process rather than returning an error.
 */
#include "config/app_config.h"

#include <ranges>
#include <vector>

#include "base/fatal.h"

namespace zarvo::config {

// Scans in order, so the first of two entries with equal labels wins. The pointer refers into
// `windows` and dangles once that vector reallocates or the configuration goes away.
const WindowEntry* AppConfig::window(std::string_view label) const {
  for (const auto& w : windows) {
    if (w.label == label) {
      return &w;
    }
  }
  return nullptr;
}

// "zarvo.tv" splits into zarvo and tv, and the backward walk gives "tv.zarvo.mirv"; each label
// brings its own dot.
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

UpdaterConfig updater_settings(const BuildSettings& settings) {
  auto endpoint = Url::parse("https://" + std::string(settings.service_host) +
                             "/api/app/update/{{target}}/{{arch}}/{{current_version}}");
  if (!endpoint) {
    // The configure step checks the host's form: only a build that went round it gets here.
    base::fatal("the update endpoint made from the service host is no URL: " +
                endpoint.error().message());
  }
  return UpdaterConfig{
      .endpoints = {*std::move(endpoint)},
      .pubkey = std::string(settings.updater_pubkey),
      .windows = {.installMode = InstallMode::kPassive, .installerArgs = {}},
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
  c.plugins.updater = updater_settings(settings);

  out.package = PackageInfo{
      .name = std::string(kProductName),
      .version = std::string(settings.version),
      .authors = std::string(settings.maker_name),
      .description = std::string(kMainTitle),
      .crate_name = std::string(kProductWord),
  };
  out.default_icon = draw_default_icon();
  // Copies views, not characters: the text behind `settings` must outlive the result, unlike the
  // strings made above.
  out.build = settings;
  return out;
}

}  // namespace zarvo::config
