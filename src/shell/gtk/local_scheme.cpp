/*
 * Answers the engine's requests for the local scheme from a page set held in memory. Registration
 * hands the set's address to the context, and each later request looks its path up there and ends
 * in either a response or a not-found error.
 */
#include "shell/gtk/local_scheme.h"

#include <string>

#include "shell/gtk/gobject_ptr.h"
#include "shell/platform.h"

namespace zarvo::shell::gtk {
namespace {

void serve_local(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* pages = static_cast<const LocalPageSet*>(user_data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request without a path gets whatever the set holds for "/".
  auto file = pages->lookup(path != nullptr ? path : "/");
  if (!file) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  const gsize size = file->bytes.size();
  // g_bytes_new copies the content, so the engine can go on reading the stream after `file` is
  // gone.
  g_autoptr(GBytes) bytes = g_bytes_new(file->bytes.data(), size);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  // A type of "text/html" goes out as "text/html; charset=utf-8".
  const std::string content_type = file->content_type + "; charset=utf-8";
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void serve_local_pages(WebKitWebContext* context, const LocalPageSet& pages) {
  const std::string scheme(kLocalScheme);
  // The context gets a bare pointer and no destroy function, so it never frees the set;
  // serve_local reads it as const again.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &serve_local,
                                         const_cast<LocalPageSet*>(&pages), nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), scheme.c_str());
}

}  // namespace zarvo::shell::gtk

namespace zarvo::shell::platform {

// The scheme that serve_local_pages registers, on the host name every page of the set names.
std::string_view local_origin() {
  // Spelled out apart from kLocalScheme, so the two must change together.
  return "zarvo://localhost";
}

}  // namespace zarvo::shell::platform
