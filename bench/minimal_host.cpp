// The least a WebKitGTK program needs to show one URL: a window, a web view, the URL. It is the
// floor the client is measured against. Usage: minimal_host URL [OPTION…]; the options change one
// engine setting each, to measure what it buys:
//   echo             pages can post to window.webkit.messageHandlers.echo and get the value back
//                    (the engine's own round trip, without any bridge logic)
//   no-acceleration  hardware acceleration policy "never"
//   viewer-cache     the document-viewer cache model
//   autoplay         media plays without a gesture, as the client allows it
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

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
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "website-policies", policies, nullptr));
  g_object_unref(policies);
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
