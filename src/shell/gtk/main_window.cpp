/*
 * Builds the client's GTK window with its WebKit view and connects the page to the rest of the
 * program. create_window prepares folders, native window, web context, scripts and settings in
 * turn, joins them in one view and loads the start page last. From then on the main loop drives
 * the callbacks: local pages come from AppState, page messages go to its bridge handler and return
 * through a ReplySlot, and a refused certificate gets a second check. The callbacks hold plain
 * pointers to AppState, which has to outlive the view and its context.
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <memory>
#include <string>

#include "config/build_settings.h"
#include "shell/browser_args.h"
#include "shell/data_folder.h"
#include "shell/fatal.h"
#include "shell/gtk/browser_keys.h"
#include "shell/gtk/drawing.h"
#include "shell/gtk/load_failure.h"
#include "shell/gtk/playback_watch.h"
#include "shell/local_content.h"
#include "shell/platform.h"

namespace zarvo::shell::gtk {
namespace {

// The name page scripts post bridge messages under.
constexpr const char* kBridgeChannel = "zarvo";

// For pointers whose reference the holder already owns, such as the result of a _new function.
// unique_ptr skips the deleter for null, so g_object_unref is not called on one.
template <typename T>
struct GObjectDeleter {
  void operator()(T* p) const { g_object_unref(p); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

// Per web view, alive as long as the view.
struct ViewData {
  // Borrowed: the state belongs to the caller of create_window and must outlive the view.
  AppState* state;
  std::string window_label;
  std::string webview_label;
  WebKitWebContext* context;  // owned by the view
};

// --- local content ---------------------------------------------------------------------------

void serve_local(WebKitURISchemeRequest* request, gpointer user_data) {
  // The cast has to match the pointer registered in make_web_context, which is the whole AppState
  // and not its page set.
  const auto* state = static_cast<const AppState*>(user_data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto file = state->context.pages.lookup(path != nullptr ? path : "/");
  if (!file) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize size = file->bytes.size();
  // The data is copied here, so the stream does not depend on `file`, which goes when this
  // function returns. The stream keeps its own reference to the copy, so this one can be dropped
  // right after.
  GBytes* bytes = g_bytes_new(file->bytes.data(), size);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  // The charset is added to whatever type the page set gives: text/html goes out as text/html;
  // charset=utf-8.
  const std::string content_type = file->content_type + "; charset=utf-8";
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// --- bridge transport ------------------------------------------------------------------------

// Holds the engine's reply object until the handler answers. An answer may come from another
// thread; it is carried to the main thread. A call that is never answered is released with a
// "dropped" answer, which the page's bridge keeps pending forever.
class ReplySlot {
 public:
  // The reply value is made in the script context the message came from: a context of its own
  // per reply would start and tear down a whole script engine each time.
  ReplySlot(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  // A copy would hold the same two references, and would answer and release them a second time.
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;
  // Runs when the last shared_ptr to the slot goes, on whichever thread that happens; send still
  // carries the reply to the main thread.
  ~ReplySlot() {
    if (reply_ != nullptr) {
      send(R"({"dropped":true})");
    }
  }

  // Wraps the result in an object with a single key: a result holding the number 5 goes out as
  // {"ok":5}, an error under "err".
  void answer(const BridgeResult& result) {
    nlohmann::json envelope;
    if (result) {
      envelope["ok"] = *result;
    } else {
      envelope["err"] = result.error();
    }
    // Compact output, with non-ASCII text left as it is. The replace handler substitutes U+FFFD
    // for invalid UTF-8, where the default one would throw.
    send(envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }

 private:
  // Taking both pointers out of the members first means that a later answer, or the destructor,
  // finds null and sends nothing. Ownership of both references moves into the closure, which has
  // to run exactly once to release them.
  void send(std::string text) {
    WebKitScriptMessageReply* reply = std::exchange(reply_, nullptr);
    JSCContext* context = std::exchange(context_, nullptr);
    if (reply == nullptr) {
      return;  // answered already
    }
    auto deliver = [reply, context, text = std::move(text)] {
      // Declared before `value`, so that the value is released first and the context it belongs to
      // after it.
      GObjectPtr<JSCContext> owned(context);
      GObjectPtr<JSCValue> value(jsc_value_new_string(context, text.c_str()));
      webkit_script_message_reply_return_value(reply, value.get());
      webkit_script_message_reply_unref(reply);
    };
    // An answer given on the main thread (a refusal, a synchronous command) goes out at once; a
    // trip through the main loop would only delay it behind whatever else is queued there.
    if (g_main_context_is_owner(g_main_context_default())) {
      deliver();
    } else {
      platform::post_to_main(std::move(deliver));
    }
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer user_data) {
  auto* view = static_cast<WebKitWebView*>(user_data);
  auto* data = static_cast<ViewData*>(g_object_get_data(G_OBJECT(view), "zarvo-view"));
  // Made before the checks below, so that an early return still sends the dropped answer through
  // the slot's destructor. The callback given to the handler shares the slot and may keep it alive
  // long after this function has returned.
  auto slot = std::make_shared<ReplySlot>(reply, jsc_value_get_context(value));
  if (data == nullptr || !data->state->bridge_handler) {
    return TRUE;  // nobody listens: the slot drops the call
  }
  // The page's own bridge posts only text. Anything else comes from some other script or frame
  // and is not converted at all: turning a large value into JSON here would stall the main loop
  // before any size limit could apply. It goes on empty, to be dropped with the usual line.
  std::string body;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    body = text;
    g_free(text);
  }
  // Null while the view has no address; the handler then gets an empty string.
  const char* uri = webkit_web_view_get_uri(view);
  BridgeMessage message{data->window_label, data->webview_label, uri != nullptr ? uri : "",
                        std::move(body)};
  data->state->bridge_handler(message, [slot](BridgeResult result) { slot->answer(result); });
  return TRUE;
}

// --- TLS for demo and test builds ------------------------------------------------------------

// Trusts certificates issued by the build's extra CA, besides the system's.
gboolean on_tls_error(WebKitWebView* view, const char* failing_uri, GTlsCertificate* certificate,
                      GTlsCertificateFlags, gpointer user_data) {
  const auto* data = static_cast<const ViewData*>(user_data);
  const std::string_view pem = config::compiled_settings().extra_ca_pem;
  // Without an extra CA the engine's refusal stands. FALSE means the same at the checks further
  // down.
  if (pem.empty()) {
    return FALSE;
  }
  GError* error = nullptr;
  GObjectPtr<GTlsCertificate> ca(
      g_tls_certificate_new_from_pem(pem.data(), static_cast<gssize>(pem.size()), &error));
  if (!ca) {
    g_clear_error(&error);
    return FALSE;
  }
  GUri* uri = g_uri_parse(failing_uri, G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) {
    return FALSE;
  }
  const std::string host = g_uri_get_host(uri) != nullptr ? g_uri_get_host(uri) : "";
  // The port is -1 when the address names none, and 443 is used then; an explicit 8443 stays 8443.
  const int port = g_uri_get_port(uri);
  g_uri_unref(uri);
  // With an identity the verification covers the host name as well as the issuer: a certificate
  // from this CA for another host still sets a flag.
  GObjectPtr<GSocketConnectable> identity(
      g_network_address_new(host.c_str(), port > 0 ? static_cast<guint16>(port) : 443));
  const GTlsCertificateFlags verdict =
      g_tls_certificate_verify(certificate, identity.get(), ca.get());
  if (verdict != 0) {
    return FALSE;
  }
  // The exception must be in the view's own context before the reload, or the same certificate
  // would be refused again.
  webkit_web_context_allow_tls_certificate_for_host(data->context, certificate, host.c_str());
  webkit_web_view_load_uri(view, failing_uri);
  return TRUE;
}

// --- window ----------------------------------------------------------------------------------

// The program has one window; when it goes, the event loop ends.
void on_window_destroy(GtkWidget*, gpointer) {
  gtk_main_quit();
}

// A page's window.close() removes the web view; the window stays and shows its background.
void on_view_close(WebKitWebView* view, gpointer) {
  gtk_widget_destroy(GTK_WIDGET(view));
}

// Colours what the web view does not cover, which is the whole window once a page has closed its
// view. Red 16, green 32 and blue 48 give rgb(16,32,48); alpha is not used here.
void apply_background(GtkWidget* window, const config::Color& c) {
  GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  const std::string rule = "window { background-color: rgb(" + std::to_string(c.red) + "," +
                           std::to_string(c.green) + "," + std::to_string(c.blue) + "); }";
  gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
  // The style context takes its own reference to the provider, so the local one may go at the end
  // of the function.
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Expects tightly packed RGBA rows with 8 bits a channel: an icon 32 pixels wide has a row stride
// of 32 * 4 = 128 bytes. With no pixels the window gets no icon from here.
void apply_icon(GtkWindow* window, const config::Icon& icon) {
  if (icon.rgba.empty()) {
    return;
  }
  // The pixels are copied and the pixbuf keeps the GBytes alive, so neither `icon` nor this
  // reference is needed afterwards.
  GBytes* raw = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(raw, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(raw);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

// Leaves the window hidden; create_window connects its handlers and decides later whether to show
// it.
GtkWidget* make_native_window(const config::WindowEntry& e, const config::Icon& icon) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, e.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(e.width), static_cast<int>(e.height));
  // A limit given for one side fills in the other: minWidth 400 alone gives a minimum of 400 by 0,
  // and maxWidth 800 alone leaves the height at G_MAXINT. GTK reads only the fields whose mask bit
  // is set, so the zeroes left here impose nothing.
  GdkGeometry hints{};
  int mask = 0;
  if (e.minWidth || e.minHeight) {
    hints.min_width = static_cast<int>(e.minWidth.value_or(0));
    hints.min_height = static_cast<int>(e.minHeight.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (e.maxWidth || e.maxHeight) {
    hints.max_width = static_cast<int>(e.maxWidth.value_or(G_MAXINT));
    hints.max_height = static_cast<int>(e.maxHeight.value_or(G_MAXINT));
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask != 0) {
    gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  }
  gtk_window_set_resizable(window, e.resizable);
  gtk_window_set_decorated(window, e.decorations);
  gtk_window_set_deletable(window, e.closable);
  gtk_window_set_skip_taskbar_hint(window, e.skipTaskbar);
  gtk_window_set_keep_above(window, e.alwaysOnTop);
  gtk_window_set_keep_below(window, e.alwaysOnBottom);
  gtk_window_set_accept_focus(window, e.focusable);
  gtk_window_set_focus_on_map(window, e.focus);
  // A position counts only when both coordinates are given. With just one, the window is centred
  // if the entry asks for that, and otherwise placed by the window manager.
  if (e.x && e.y) {
    gtk_window_move(window, static_cast<int>(*e.x), static_cast<int>(*e.y));
  } else if (e.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  if (e.theme) {
    // A setting of the whole process, not of this window. Without a theme in the entry it is left
    // as it was.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 *e.theme == config::Theme::kDark, nullptr);
  }
  if (e.backgroundColor) {
    apply_background(widget, *e.backgroundColor);
  }
  apply_icon(window, icon);
  return widget;
}

// The user's locale names as the engine wants them ("ko-kr", "ko"), without encodings.
std::vector<std::string> preferred_languages() {
  std::vector<std::string> out;
  // GLib lists the names from most to least specific and ends with null: for ko_KR.UTF-8 they are
  // ko_KR.UTF-8, ko_KR, ko.UTF-8, ko and C. Names with a dot or @ can be skipped because the bare
  // forms are in the list too, which leaves ko-kr and ko.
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

// The caller owns the returned reference. An incognito entry gets storage that is kept in memory;
// otherwise the given folders are used, or the engine's default places when there are none.
WebKitWebContext* make_web_context(AppState& state, const config::WindowEntry& e,
                                   const std::optional<DataFolders>& folders) {
  GObjectPtr<WebKitWebsiteDataManager> data_manager(
      e.incognito ? webkit_website_data_manager_new_ephemeral()
      : folders
          ? webkit_website_data_manager_new("base-data-directory", folders->data.c_str(),
                                            "base-cache-directory", folders->cache.c_str(), nullptr)
          : webkit_website_data_manager_new(nullptr));
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager.get());
  if (folders && !e.incognito) {
    // The engine keeps cookies in memory until it is given a file, so without this call they would
    // be lost when the client ends.
    const std::string cookies = (folders->data / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context),
                                                 cookies.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  webkit_cookie_manager_set_accept_policy(webkit_web_context_get_cookie_manager(context),
                                          WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
  if (e.proxyUrl) {
    // The proxy switch's own form names scheme://host:port; the engine takes the same URL.
    auto args = browser_arguments(e);
    // Everything after the flag is taken as the proxy address, so no other argument may follow it.
    // The flag is 16 characters long with its leading space: found at position 20, the address
    // starts at 36.
    const std::string flag = " --proxy-server=";
    if (args && args->find(flag) != std::string::npos) {
      const std::string proxy = args->substr(args->find(flag) + flag.size());
      WebKitNetworkProxySettings* proxy_settings =
          webkit_network_proxy_settings_new(proxy.c_str(), nullptr);
      webkit_website_data_manager_set_network_proxy_settings(
          data_manager.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy_settings);
      webkit_network_proxy_settings_free(proxy_settings);
    }
  }
  const auto languages = preferred_languages();
  // A null-terminated array of pointers into the strings of `languages`, which has to stay alive
  // and unchanged until the call below returns.
  std::vector<const char*> language_ptrs;
  for (const auto& l : languages) {
    language_ptrs.push_back(l.c_str());
  }
  language_ptrs.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, language_ptrs.data());

  const std::string scheme(kLocalScheme);
  // The state comes back as user_data in serve_local. No destroy function is given, so the engine
  // does not free it.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &serve_local, &state, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), scheme.c_str());
  return context;
}

// The caller owns the returned manager. Its scripts run before the document's own; the bridge
// script is added first and so runs ahead of the services' scripts.
WebKitUserContentManager* make_content_manager(AppState& state) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  auto add_script = [manager](const std::string& source) {
    if (source.empty()) {
      return;
    }
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  };
  add_script(state.bridge_script);
  for (const auto& service : state.services) {
    add_script(service.registration.page_script);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeChannel,
                                                                         nullptr);
  add_playback_script(manager);
  return manager;
}

WebKitSettings* make_settings(const config::WindowEntry& e) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, !e.javascriptDisabled);
  // Works together with the autoplay policy in create_window: media may start without a click.
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // Without an entry the engine keeps its own user agent.
  if (e.userAgent) {
    webkit_settings_set_user_agent(settings, e.userAgent->c_str());
  }
  // The machine does not change while the client runs: looked at once.
  static const Drawing drawing = choose_drawing(probe_drawing());
  apply_drawing(settings, drawing);
  return settings;
}

}  // namespace
}  // namespace zarvo::shell::gtk

namespace zarvo::shell::platform {

std::string_view local_origin() {
  return kLocalOrigin;
}

// Must run on the main thread with GTK initialised. An error is returned only before the web view
// is made, so there is at most the bare window to take down.
std::expected<void, ShellError> create_window(AppState& state, const config::WindowEntry& e,
                                              const WindowPlan& plan) {
  using namespace gtk;
  // 1. The web view's data folder.
  const auto folders = resolve_data_folders(e, state.context.config().identifier);
  // An incognito view stores nothing there, so no folders are made for it. A failure can return
  // directly because no window exists yet.
  if (folders && !e.incognito) {
    for (const auto& folder : {folders->data, folders->cache}) {
      if (auto made = create_private_folder(folder); !made) {
        return std::unexpected(made.error());
      }
    }
  }
  // 2. The native window.
  GtkWidget* window = make_native_window(e, state.context.compiled.default_icon);

  // 4. Browser arguments: autoplay is always allowed; the proxy goes to the data manager.
  if (auto args = browser_arguments(e); !args) {
    // The destroy handler is not connected yet, so taking the window down here does not call
    // gtk_main_quit.
    gtk_widget_destroy(window);
    return std::unexpected(args.error());
  }

  // 5. Environment and web view.
  WebKitWebContext* context = make_web_context(state, e, folders);
  WebKitUserContentManager* content = make_content_manager(state);
  WebKitSettings* settings = make_settings(e);
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  // The context, content manager and policies are construct-only properties: they have to be
  // passed here and cannot be changed on the finished view.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, "settings", settings,
                                            "website-policies", policies, nullptr));
  // The view holds its own references by now, so these calls drop the ones from creation. The
  // context lives on through the view, which keeps the plain pointer in ViewData valid.
  g_object_unref(policies);
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);

  auto* data = new ViewData{&state, e.label, e.label, context};
  // Ties the data to the view: on_bridge_message finds it under this key, and it is deleted when
  // the view is finalized.
  g_object_set_data_full(G_OBJECT(view), "zarvo-view", data,
                         [](gpointer p) { delete static_cast<ViewData*>(p); });

  // 6. Before the first navigation: colours, scripts, bridge endpoint.
  if (plan.page_background) {
    const auto& c = *plan.page_background;
    // GdkRGBA takes channels from 0 to 1, so 51 becomes 0.2. Alpha is passed on here, unlike in
    // apply_background.
    const GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
    webkit_web_view_set_background_color(view, &rgba);
  }
  // The detail after the colons has to equal kBridgeChannel, or the handler is never called for
  // the page's messages.
  g_signal_connect(webkit_web_view_get_user_content_manager(view),
                   "script-message-with-reply-received::zarvo", G_CALLBACK(on_bridge_message),
                   view);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_error), data);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), nullptr);
  show_load_failures(view, plan.error_page_background);
  install_browser_keys(view);
  keep_awake_while_playing(view);
  // Connected once no step can fail any more: from here on, destroying the window ends the event
  // loop.
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), nullptr);

  // The container takes over the view's floating reference, so the window now owns the view and
  // takes it along when it is destroyed.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Asked for before the window is shown, so that it can appear in that state from the start.
  if (e.maximized) {
    gtk_window_maximize(GTK_WINDOW(window));
  }
  if (e.fullscreen) {
    gtk_window_fullscreen(GTK_WINDOW(window));
  }
  // A window that is not visible still has its view and loads the start page below.
  if (e.visible) {
    gtk_widget_show_all(window);
    if (e.focus) {
      gtk_window_present(GTK_WINDOW(window));
    }
  }

  // 7. The start page.
  webkit_web_view_load_uri(view, plan.start_address.c_str());
  return {};
}

}  // namespace zarvo::shell::platform
