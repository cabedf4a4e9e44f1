// The least a WebKitGTK program needs to show one URL: a window, a web view, the URL. It is the
// floor the client is measured against. Usage: minimal_host URL [echo]. With "echo", pages can
// post to window.webkit.messageHandlers.echo and get the same value back: the engine's own
// round trip, without any bridge logic.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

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
  GtkWidget* view = webkit_web_view_new();
  if (argc > 2 && std::strcmp(argv[2], "echo") == 0) {
    WebKitUserContentManager* m = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
    webkit_user_content_manager_register_script_message_handler_with_reply(m, "echo", nullptr);
    g_signal_connect(m, "script-message-with-reply-received::echo", G_CALLBACK(echo), nullptr);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_main();
}
