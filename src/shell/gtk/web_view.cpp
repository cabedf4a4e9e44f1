/*
 * Builds one window's web view: a context, a content manager and a settings object are made from
 * the application state and the window entry, handed to the view as it is constructed, and then
 * the handlers are attached. Each view gets a context of its own, so profile, proxy and languages
 * are set per window. The first load is left to the caller, because scripts, local pages and
 * handlers must be in place before it.
 */
#include "shell/gtk/web_view.h"

#include <string>
#include <vector>

#include "shell/gtk/bridge_transport.h"
#include "shell/gtk/browser_keys.h"
#include "shell/gtk/drawing.h"
#include "shell/gtk/extra_ca.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/load_failure.h"
#include "shell/gtk/local_scheme.h"
#include "shell/gtk/playback_watch.h"
#include "shell/gtk/process_failure.h"
#include "shell/gtk/top_navigation.h"

namespace zarvo::shell::gtk {
namespace {

// The user's locale names as the engine wants them ("ko-kr", "ko"), without encodings.
std::vector<std::string> preferred_languages() {
  // For a locale of ko_KR.UTF-8 GLib lists ko_KR.UTF-8, ko_KR, ko.UTF-8, ko and C, most preferred
  // first; this leaves ko-kr and ko in that order. Under the plain C locale the result is empty.
  std::vector<std::string> out;
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
    std::string lang(*name);
    if (lang == "C" || lang == "POSIX" || lang.find_first_of(".@") != std::string::npos) {
      continue;
    }
    for (char& c : lang) {
      c = (c == '_') ? '-' : static_cast<char>(g_ascii_tolower(c));
    }
    out.push_back(std::move(lang));
  }
  return out;
}

GObjectPtr<WebKitWebContext> make_web_context(const AppState& state, const config::WindowEntry& e,
                                              const std::optional<DataFolders>& folders,
                                              const std::optional<std::string>& proxy) {
  // Incognito is asked about first, so the manager is ephemeral even when folders are given.
  GObjectPtr<WebKitWebsiteDataManager> data_manager(
      e.incognito ? webkit_website_data_manager_new_ephemeral()
      : folders
          ? webkit_website_data_manager_new("base-data-directory", folders->data.c_str(),
                                            "base-cache-directory", folders->cache.c_str(), nullptr)
          : webkit_website_data_manager_new(nullptr));
  GObjectPtr<WebKitWebContext> context(
      webkit_web_context_new_with_website_data_manager(data_manager.get()));
  WebKitCookieManager* cookies = webkit_web_context_get_cookie_manager(context.get());
  // WebKitGTK keeps cookies in memory unless it is given a store, so without folders they end with
  // the context; an ephemeral manager must not be given one.
  if (folders && !e.incognito) {
    const std::string store = (folders->data / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(cookies, store.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
  if (proxy) {
    // The proxy switch's own form names scheme://host:port; the engine takes the same URL.
    g_autoptr(WebKitNetworkProxySettings) proxy_settings =
        webkit_network_proxy_settings_new(proxy->c_str(), nullptr);
    // The null ignore list above means that no host bypasses the proxy.
    webkit_website_data_manager_set_network_proxy_settings(
        data_manager.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy_settings);
  }
  const auto languages = preferred_languages();
  // These pointers borrow from the strings in languages, which must stay unchanged until the call
  // below. The closing null marks the end, so an empty list is still a valid array.
  std::vector<const char*> language_ptrs;
  for (const auto& l : languages) {
    language_ptrs.push_back(l.c_str());
  }
  language_ptrs.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context.get(), language_ptrs.data());
  serve_local_pages(context.get(), state.context.pages);
  return context;
}

GObjectPtr<WebKitUserContentManager> make_content_manager(const AppState& state) {
  GObjectPtr<WebKitUserContentManager> manager(webkit_user_content_manager_new());
  // An empty source is skipped, so a service without a page script adds nothing.
  auto add_script = [&manager](const std::string& source) {
    if (source.empty()) {
      return;
    }
    // Runs in the top frame only, before the page's own scripts; the two nulls stand for no allow
    // list and no block list, so the page's address does not matter.
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager.get(), script);
  };
  add_script(state.bridge_script);
  for (const auto& service : state.services) {
    add_script(service.page_script);
  }
  open_bridge_channel(manager.get());
  add_playback_script(manager.get());
  // Unlike the scripts added above, this one reports from every frame, since the navigation guard
  // has to know the origins of embedded frames.
  add_frame_origin_script(manager.get());
  return manager;
}

GObjectPtr<WebKitSettings> make_settings(const config::WindowEntry& e) {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  webkit_settings_set_enable_javascript(settings.get(), !e.javascriptDisabled);
  webkit_settings_set_media_playback_requires_user_gesture(settings.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  if (e.userAgent) {
    webkit_settings_set_user_agent(settings.get(), e.userAgent->c_str());
  }
  // The machine does not change while the client runs: looked at once.
  static const Drawing drawing = choose_drawing(probe_drawing());
  apply_drawing(settings.get(), drawing);
  return settings;
}

// A page's window.close() removes the web view; the window stays and shows its background.
void on_view_close(WebKitWebView* view, gpointer) {
  // The main loop counts windows, not views, so it keeps running after this.
  gtk_widget_destroy(GTK_WIDGET(view));
}

}  // namespace

WebKitWebView* make_web_view(AppState& state, const config::WindowEntry& entry,
                             const std::optional<DataFolders>& folders, const WindowPlan& plan,
                             const BrowserArguments& args) {
  const auto context = make_web_context(state, entry, folders, args.proxy);
  const auto content = make_content_manager(state);
  const auto settings = make_settings(entry);
  // Browser arguments: autoplay is always allowed; the proxy went to the data manager.
  GObjectPtr<WebKitWebsitePolicies> policies(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  // The context, content manager and policies can be set only at construction, so they are passed
  // here and not through setters later. The view holds its own references to them after this
  // function returns.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager", content.get(),
      "settings", settings.get(), "website-policies", policies.get(), nullptr));

  // Before the first navigation: colours, scripts, bridge endpoint.
  if (plan.page_background) {
    const auto& c = *plan.page_background;
    // Channels of 0 to 255 become GDK's 0 to 1: 51 becomes 0.2.
    const GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
    webkit_web_view_set_background_color(view, &rgba);
  }
  connect_bridge(view, state, entry.label, entry.label);
  trust_extra_ca(view, state);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), nullptr);
  show_load_failures(view, plan.error_page_background);
  install_browser_keys(view);
  keep_awake_while_playing(view);
  guard_top_navigation(view);
  recover_from_process_failures(view, plan.start_address, plan.error_page_background);
  return view;
}

}  // namespace zarvo::shell::gtk
