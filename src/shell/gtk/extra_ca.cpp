/*
 * Gives a load that failed on TLS a second try: the server's certificate is checked against the
 * build's CA and, if it passes, allowed for that host before the address is loaded again. Every
 * other outcome returns FALSE, leaving the failure to the signal's further handling.
 */
#include "shell/gtk/extra_ca.h"

#include <string>
#include <string_view>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/top_navigation.h"

namespace zarvo::shell::gtk {
namespace {

// Trusts certificates issued by the build's extra CA, besides the system's.
gboolean on_tls_error(WebKitWebView* view, const char* failing_uri, GTlsCertificate* certificate,
                      GTlsCertificateFlags, gpointer user_data) {
  const auto* state = static_cast<const AppState*>(user_data);
  const std::string_view pem = state->context.compiled.build.extra_ca_pem;
  if (pem.empty()) {
    return FALSE;
  }
  g_autoptr(GError) error = nullptr;
  GObjectPtr<GTlsCertificate> ca(
      g_tls_certificate_new_from_pem(pem.data(), static_cast<gssize>(pem.size()), &error));
  if (!ca) {
    return FALSE;
  }
  g_autoptr(GUri) uri = g_uri_parse(failing_uri, G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) {
    return FALSE;
  }
  const std::string host = g_uri_get_host(uri) != nullptr ? g_uri_get_host(uri) : "";
  const int port = g_uri_get_port(uri);
  GObjectPtr<GSocketConnectable> identity(
      g_network_address_new(host.c_str(), port > 0 ? static_cast<guint16>(port) : 443));
  // Any flag refuses the certificate, be it another issuer, a different host or an expired date.
  const GTlsCertificateFlags verdict =
      g_tls_certificate_verify(certificate, identity.get(), ca.get());
  if (verdict != 0) {
    return FALSE;
  }
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate,
                                                    host.c_str());
  // The load again carries no referrer and no gesture of the navigation it repeats.
  expect_own_load(view, failing_uri);
  webkit_web_view_load_uri(view, failing_uri);
  return TRUE;
}

}  // namespace

void trust_extra_ca(WebKitWebView* view, const AppState& state) {
  // The handler keeps a bare pointer, so the state must outlive the view.
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_error),
                   const_cast<AppState*>(&state));
}

}  // namespace zarvo::shell::gtk
