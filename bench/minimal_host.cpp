// The least a WebKitGTK program needs to show one URL: a window, a web view, the URL. It is the
// floor the client is measured against. Usage: minimal_host URL [OPTION…]; the options change one
// engine setting each, to measure what it buys:
//   echo             pages can post to window.webkit.messageHandlers.echo and get the value back
//                    (the engine's own round trip, without any bridge logic)
//   no-acceleration  hardware acceleration policy "never"
//   viewer-cache     the document-viewer cache model
//   autoplay         media plays without a gesture, as the client allows it
//   feature:NAME=0|1 the engine feature NAME (webkit_settings_get_all_features) off or on
//   memory-limit=MB  the web process's memory-pressure limit, in MiB
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>
#include <string_view>

static gboolean echo(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                     gpointer) {
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  bool autoplay = false;
  for (int i = 2; i < argc; ++i) {
    autoplay = autoplay || std::string_view(argv[i]) == "autoplay";
  }
  // The autoplay policy can only be given when the view is made.
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
      "autoplay", autoplay ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND, nullptr);
  // So can the web process's memory-pressure settings: they belong to its context.
  WebKitMemoryPressureSettings* memory = nullptr;
  for (int i = 2; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option.starts_with("memory-limit=")) {
      memory = webkit_memory_pressure_settings_new();
      webkit_memory_pressure_settings_set_memory_limit(memory, std::atoi(argv[i] + 13));
    }
  }
  WebKitWebContext* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory, nullptr));
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "website-policies", policies,
                                            "web-context", context, nullptr));
  g_object_unref(policies);
  if (memory != nullptr) {
    webkit_memory_pressure_settings_free(memory);  // the context keeps a copy
  }
  if (autoplay) {
    webkit_settings_set_media_playback_requires_user_gesture(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), FALSE);
  }
  for (int i = 2; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "echo") {
      auto* m = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
      webkit_user_content_manager_register_script_message_handler_with_reply(m, "echo", nullptr);
      g_signal_connect(m, "script-message-with-reply-received::echo", G_CALLBACK(echo), nullptr);
    } else if (option == "no-acceleration") {
      webkit_settings_set_hardware_acceleration_policy(
          webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
          WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    } else if (option.starts_with("feature:")) {
      const std::string name(option.substr(8, option.find('=') - 8));
      WebKitFeatureList* all = webkit_settings_get_all_features();
      for (gsize f = 0; f < webkit_feature_list_get_length(all); ++f) {
        WebKitFeature* feature = webkit_feature_list_get(all, f);
        if (name == webkit_feature_get_identifier(feature)) {
          webkit_settings_set_feature_enabled(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                              feature, option.ends_with("=1"));
        }
      }
      webkit_feature_list_unref(all);
    } else if (option == "viewer-cache") {
      webkit_web_context_set_cache_model(webkit_web_view_get_context(WEBKIT_WEB_VIEW(view)),
                                         WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    }
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_main();
}
