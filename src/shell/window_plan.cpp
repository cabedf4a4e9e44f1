#include "shell/window_plan.h"

namespace zarvo::shell {

WindowPlan plan_window(const config::WindowEntry& entry, std::string_view local_origin) {
  WindowPlan plan;
  if (entry.url.kind == config::PageRef::Kind::kExternal) {
    plan.start_address = entry.url.value;
  } else {
    plan.start_address = local_origin;
    if (!entry.url.value.starts_with('/')) {
      plan.start_address += '/';
    }
    plan.start_address += entry.url.value;
  }
  if (entry.backgroundColor) {
    // Only opaque or fully transparent backgrounds are taken.
    config::Color page = *entry.backgroundColor;
    page.alpha = page.alpha == 0 ? 0 : 255;
    plan.page_background = page;
  }
  plan.error_page_background = entry.backgroundColor.value_or(config::Color{});
  // The developer tools stay closed in this build, whatever the entry asks for.
  plan.settings = WebViewSettings{
      .status_bar = false,
      .default_context_menus = true,
      .zoom_control = entry.zoomHotkeysEnabled,
      .pinch_zoom = entry.zoomHotkeysEnabled,
      .dev_tools = false,
      .script = !entry.javascriptDisabled,
      .general_autofill = entry.generalAutofillEnabled,
      .swipe_navigation = false,
      .non_client_region = true,
  };
  plan.color_scheme = entry.theme;
  return plan;
}

}  // namespace zarvo::shell
