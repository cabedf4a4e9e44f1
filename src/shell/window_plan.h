#pragma once

// What a window and its web view are made with, planned portably from the window entry.

#include <optional>
#include <string>
#include <string_view>

#include "config/window_entry.h"

namespace zarvo::shell {

// The web view's settings, read once from the entry. Some are fixed whatever the entry says.
struct WebViewSettings {
  bool status_bar = false;
  bool default_context_menus = true;
  bool zoom_control = false;  // Ctrl with the wheel, plus or minus
  bool pinch_zoom = false;
  bool dev_tools = false;
  bool script = true;
  bool general_autofill = true;
  bool swipe_navigation = false;
  bool non_client_region = true;
  friend bool operator==(const WebViewSettings&, const WebViewSettings&) = default;
};

// What a configured window shows, decided alike on every platform; the backend only applies it.
struct WindowPlan {
  // The first page: an external URL as it stands, a local page on the local origin.
  std::string start_address;
  // Behind the page while it draws nothing: the entry's colour, opaque unless it is fully
  // transparent. None leaves the engine's own.
  std::optional<config::Color> page_background;
  // Behind the text of a page that failed to load.
  config::Color error_page_background;
  WebViewSettings settings;
  // The colour scheme pages are told to prefer: the window's theme; none follows the system.
  std::optional<config::Theme> color_scheme;
};

// The plan for an entry whose local pages are served on `local_origin`.
[[nodiscard]] WindowPlan plan_window(const config::WindowEntry& entry,
                                     std::string_view local_origin);

}  // namespace zarvo::shell
