#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/window_plan.h"

namespace zarvo::shell {
namespace {

using config::Color;
using config::PageRef;

TEST(WindowPlan, StartAddress) {
  struct Case {
    PageRef page;
    std::string expected;
  };
  const Case cases[] = {
      {{PageRef::Kind::kExternal, "https://tv.zarvo.tv/live?ch=1"},
       "https://tv.zarvo.tv/live?ch=1"},
      {{PageRef::Kind::kLocal, "index.html"}, "zarvo://localhost/index.html"},
      {{PageRef::Kind::kLocal, "/player/index.html"}, "zarvo://localhost/player/index.html"},
  };
  for (const Case& c : cases) {
    config::WindowEntry entry;
    entry.url = c.page;
    EXPECT_EQ(plan_window(entry, "zarvo://localhost").start_address, c.expected) << c.page.value;
  }
}

// The web view takes an opaque or a fully transparent background only; the error page shows the
// entry's colour as it is, and black without one.
TEST(WindowPlan, Backgrounds) {
  struct Case {
    std::optional<Color> entry;
    std::optional<Color> page;
    Color error_page;
  };
  const Color dark{16, 16, 20, 255};
  const Case cases[] = {
      {std::nullopt, std::nullopt, Color{}},
      {dark, dark, dark},
      {Color{16, 16, 20, 0}, Color{16, 16, 20, 0}, Color{16, 16, 20, 0}},
      {Color{16, 16, 20, 1}, dark, Color{16, 16, 20, 1}},
      {Color{16, 16, 20, 128}, dark, Color{16, 16, 20, 128}},
  };
  for (const Case& c : cases) {
    config::WindowEntry entry;
    entry.backgroundColor = c.entry;
    const WindowPlan plan = plan_window(entry, "zarvo://localhost");
    EXPECT_EQ(plan.page_background, c.page);
    EXPECT_EQ(plan.error_page_background, c.error_page);
  }
}

// The settings the web view gets: most are fixed, a few follow the entry, and the developer tools
// stay off even when the entry asks for them.
TEST(WindowPlan, Settings) {
  const WebViewSettings shipped{};
  config::WindowEntry entry;
  entry.theme = config::Theme::kDark;
  EXPECT_EQ(plan_window(entry, "x").settings, shipped);
  EXPECT_EQ(plan_window(entry, "x").color_scheme, config::Theme::kDark);

  entry.zoomHotkeysEnabled = true;
  entry.javascriptDisabled = true;
  entry.generalAutofillEnabled = false;
  entry.devtools = true;
  entry.theme = std::nullopt;
  WebViewSettings changed = shipped;
  changed.zoom_control = true;
  changed.pinch_zoom = true;
  changed.script = false;
  changed.general_autofill = false;
  EXPECT_EQ(plan_window(entry, "x").settings, changed);
  EXPECT_EQ(plan_window(entry, "x").color_scheme, std::nullopt);
}

}  // namespace
}  // namespace zarvo::shell
