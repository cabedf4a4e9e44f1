// The local content origin as the real web view sees it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>

#include "shell/app_state.h"
#include "shell/application.h"

namespace zarvo::shell {
namespace {

// Load signals and script results arrive through the default main context, so this runs it while
// waiting. The iteration doesn't block, so the deadline is still checked when no event comes. The
// condition is tested before the clock: one that already holds gives true even with a timeout of
// 0.
bool spin_until(const std::function<bool()>& done, int timeout_ms = 15000) {
  // The monotonic clock counts microseconds, so 15000 ms becomes 15,000,000; widening first keeps
  // the product out of int range limits.
  const gint64 end = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end)
      return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Makes the asynchronous script call blocking: the callback fills `result` while spin_until runs
// the loop. A failure comes back as text, "error: ..." or "timeout", so a failed comparison shows
// the cause.
std::string evaluate(WebKitWebView* view, const char* script) {
  std::optional<std::string> result;
  webkit_web_view_evaluate_javascript(
      view, script, -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* out = static_cast<std::optional<std::string>*>(data);
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
        if (value == nullptr) {
          *out = std::string("error: ") + error->message;
          g_error_free(error);
          return;
        }
        // The string and the value both belong to the callback, so the text is copied out before
        // they are released.
        char* text = jsc_value_to_string(value);
        *out = text;
        g_free(text);
        g_object_unref(value);
      },
      &result);
  spin_until([&] { return result.has_value(); });
  return result.value_or("timeout");
}

class LocalOrigin : public testing::Test {
 protected:
  // Runs once, so all tests share one window and view. The environment changes before GTK starts,
  // and the XDG variables are removed because they would take precedence over HOME.
  static void SetUpTestSuite() {
    home_ = std::filesystem::temp_directory_path() / ("zarvo-local-" + std::to_string(getpid()));
    setenv("HOME", home_.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CACHE_HOME");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    state_ = new AppState{};
    state_->context.compiled.config.identifier = "test.zarvo.mirv";
    state_->context.pages = compiled_pages();
    config::WindowEntry entry;  // defaults: the local page "index.html"
    entry.backgroundColor = config::Color{10, 10, 15, 255};
    ASSERT_TRUE(create_window(*state_, entry).has_value());
    // The view is found as the direct child of a top-level window. The caller owns only the list,
    // not the windows in it.
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l != nullptr; l = l->next) {
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
      if (child != nullptr && WEBKIT_IS_WEB_VIEW(child))
        view_ = WEBKIT_WEB_VIEW(child);
    }
    g_list_free(toplevels);
    ASSERT_NE(view_, nullptr);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(home_); }

  // The handler is connected before the load starts, so the final event cannot be missed. WebKit
  // also reports a failed load as finished, so callers must check the content themselves.
  static void load(const std::string& uri) {
    bool finished = false;
    const gulong id = g_signal_connect(
        view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer d) {
          if (event == WEBKIT_LOAD_FINISHED)
            *static_cast<bool*>(d) = true;
        }),
        &finished);
    webkit_web_view_load_uri(view_, uri.c_str());
    ASSERT_TRUE(spin_until([&] { return finished; })) << uri;
    g_signal_handler_disconnect(view_, id);
  }

  static inline std::filesystem::path home_;
  static inline AppState* state_ = nullptr;
  static inline WebKitWebView* view_ = nullptr;
};

TEST_F(LocalOrigin, EveryPathServesThePlaceholder) {
  for (const char* path : {"/", "/index.html", "/anything", "/a/b/", "/%C3%BC?q=1"}) {
    load(std::string("zarvo://localhost") + path);
    EXPECT_EQ(evaluate(view_, "document.title"), "Z TV") << path;
    // The page's #0a0a0f is 10, 10, 15, the same colour as the window entry's background.
    EXPECT_EQ(evaluate(view_, "document.body.getAttribute('style')"), "margin:0;background:#0a0a0f")
        << path;
    EXPECT_EQ(evaluate(view_, "document.characterSet"), "UTF-8") << path;
    EXPECT_EQ(evaluate(view_, "String(document.scripts.length)"), "0") << path;
  }
}

TEST_F(LocalOrigin, IsASecureContext) {
  load("zarvo://localhost/");
  EXPECT_EQ(evaluate(view_, "String(window.isSecureContext)"), "true");
}

TEST_F(LocalOrigin, ViewStartsWithTheConfiguredBackground) {
  GdkRGBA rgba{};
  webkit_web_view_get_background_color(view_, &rgba);
  // Channels run from 0 to 1, so 10 is stored as about 0.039. The tolerance of half a step accepts
  // rounding but rejects 9 or 11.
  EXPECT_NEAR(rgba.red * 255, 10, 0.5);
  EXPECT_NEAR(rgba.green * 255, 10, 0.5);
  EXPECT_NEAR(rgba.blue * 255, 15, 0.5);
  EXPECT_EQ(rgba.alpha, 1.0);
}

// The entry sets only its background colour, so these values come from its defaults.
TEST_F(LocalOrigin, EngineSettingsFollowTheWindowEntry) {
  WebKitSettings* s = webkit_web_view_get_settings(view_);
  EXPECT_FALSE(webkit_settings_get_enable_developer_extras(s));
  EXPECT_TRUE(webkit_settings_get_enable_javascript(s));
  EXPECT_FALSE(webkit_settings_get_media_playback_requires_user_gesture(s));
  EXPECT_FALSE(webkit_settings_get_enable_back_forward_navigation_gestures(s));
  WebKitWebsitePolicies* policies = webkit_web_view_get_website_policies(view_);
  EXPECT_EQ(webkit_website_policies_get_autoplay_policy(policies), WEBKIT_AUTOPLAY_ALLOW);
}

}  // namespace
}  // namespace zarvo::shell
