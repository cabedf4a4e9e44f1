#include "shell/gtk/load_failure.h"

#include <string>

#include "shell/error_page.h"

namespace zarvo::shell::gtk {
namespace {

// Failures that are not failures to the viewer: a navigation replaced by another, a response
// handed to a download or a plug-in. The engine shows nothing for them either.
bool is_interruption(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR,
                         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
         g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* failing_uri,
                        GError* error, gpointer user_data) {
  if (error == nullptr || is_interruption(error)) {
    return FALSE;
  }
  const auto* background = static_cast<const config::Color*>(user_data);
  const std::string address = failing_uri != nullptr ? failing_uri : "";
  const std::string html = error_page_html(error->message, address, *background);
  // Shown under the failed address: a reload goes to that address, never to this page.
  webkit_web_view_load_alternate_html(view, html.c_str(), address.c_str(), nullptr);
  return TRUE;
}

}  // namespace

void show_load_failures(WebKitWebView* view, const config::Color& background) {
  auto* colour = new config::Color(background);
  g_signal_connect_data(
      view, "load-failed", G_CALLBACK(on_load_failed), colour,
      [](gpointer p, GClosure*) { delete static_cast<config::Color*>(p); }, GConnectFlags{});
}

}  // namespace zarvo::shell::gtk
