#pragma once

// One window of the configuration: size, colours, first page and web view options.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "config/config_error.h"

namespace zarvo::config {

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
  friend bool operator==(const Color&, const Color&) = default;
};

// The first page of a web view: an external URL or the path of a compiled-in local page.
struct PageRef {
  enum class Kind { kExternal, kLocal };
  Kind kind = Kind::kLocal;
  std::string value = "index.html";
  friend bool operator==(const PageRef&, const PageRef&) = default;
};

enum class Theme { kLight, kDark };
enum class ScrollBarStyle { kDefault, kFluentOverlay };
enum class BackgroundThrottling { kDisabled, kSuspend, kThrottle };

struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

// Either a plain switch or a margin kept free of the monitor's edges.
using PreventOverflow = std::variant<bool, LogicalSize>;

struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Color> color;
  friend bool operator==(const WindowEffects&, const WindowEffects&) = default;
};

// One window and the web view it hosts. Member names follow the configuration keys.
struct WindowEntry {
  std::string label = "main";
  bool create = true;
  PageRef url;
  std::optional<std::string> userAgent;
  bool dragDropEnabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  std::optional<PreventOverflow> preventOverflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = "ZARVO app";
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnBottom = false;
  bool alwaysOnTop = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  std::optional<std::string> windowClassname;
  std::optional<Theme> theme;
  std::optional<std::string> additionalBrowserArgs;
  bool shadow = true;
  std::optional<WindowEffects> windowEffects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxyUrl;
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;
  bool useHttpsScheme = false;
  std::optional<bool> devtools;
  std::optional<Color> backgroundColor;
  std::optional<BackgroundThrottling> backgroundThrottling;
  bool javascriptDisabled = false;
  std::optional<std::string> dataDirectory;
  ScrollBarStyle scrollBarStyle = ScrollBarStyle::kDefault;
  bool generalAutofillEnabled = true;

  friend bool operator==(const WindowEntry&, const WindowEntry&) = default;
};

// Reads a window entry from its JSON object; absent keys keep their defaults. A key of the wrong
// type is an error naming the key.
[[nodiscard]] std::expected<WindowEntry, ConfigError> window_entry_from_json(
    const nlohmann::json& value);

}  // namespace zarvo::config
