// The main window of the GTK backend: the native window as the entry describes it, holding the
// web view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/browser_args.h"
#include "shell/gtk/data_folder.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/web_view.h"
#include "shell/local_content.h"
#include "shell/platform.h"

namespace zarvo::shell::platform {
namespace {

// The event loop ends when the last window goes (the program makes one, the main window).
int open_windows = 0;
// The window a later start brings forward: the newest one still open.
GtkWindow* front_window = nullptr;

void on_window_destroy(GtkWidget* window, gpointer) {
  if (GTK_WINDOW(window) == front_window) {
    front_window = nullptr;
  }
  if (--open_windows == 0) {
    gtk_main_quit();
  }
}

// Colours this window through a CSS rule on its own style context, so other widgets are not
// restyled. The colour's alpha is left out: red 255, green 128, blue 0 gives "rgb(255,128,0)".
void apply_background(GtkWidget* window, const config::Color& c) {
  gtk::GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  const std::string rule = "window { background-color: rgb(" + std::to_string(c.red) + "," +
                           std::to_string(c.green) + "," + std::to_string(c.blue) + "); }";
  gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void apply_icon(GtkWindow* window, const config::Icon& icon) {
  if (icon.rgba.empty()) {
    return;
  }
  // g_bytes_new copies the pixels, so the icon set on the window does not depend on the caller's
  // buffer.
  g_autoptr(GBytes) raw = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  // Four bytes per pixel, rows without padding: a 32 by 32 icon has a row stride of 128 and needs
  // 4096 bytes in rgba.
  gtk::GObjectPtr<GdkPixbuf> pixbuf(
      gdk_pixbuf_new_from_bytes(raw, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
  gtk_window_set_icon(window, pixbuf.get());
}

GtkWidget* make_native_window(const config::WindowEntry& e, const config::Icon& icon) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, e.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(e.width), static_cast<int>(e.height));
  GdkGeometry hints{};
  int mask = 0;
  // One given bound is enough to set the hint, which covers both dimensions, so the other gets a
  // neutral value. A minWidth of 400 alone gives a minimum of 400 by 0; a missing maximum becomes
  // G_MAXINT.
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
  // A position needs both coordinates; with just one of them the entry falls through to centering,
  // if that is asked for.
  if (e.x && e.y) {
    gtk_window_move(window, static_cast<int>(*e.x), static_cast<int>(*e.y));
  } else if (e.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  // This setting belongs to the whole process, not to this window. Without a theme in the entry
  // the user's desktop preference stays.
  if (e.theme) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 *e.theme == config::Theme::kDark, nullptr);
  }
  if (e.backgroundColor) {
    apply_background(widget, *e.backgroundColor);
  }
  apply_icon(window, icon);
  return widget;
}

}  // namespace

std::expected<void, ShellError> create_window(AppState& state, const config::WindowEntry& e,
                                              const WindowPlan& plan) {
  // The web view's data folders first: failing to make them ends start-up before any window exists.
  const auto folders = resolve_data_folders(e, state.context.config().identifier);
  if (folders && !e.incognito) {
    for (const auto& folder : {folders->data, folders->cache}) {
      if (auto made = create_data_folder(folder); !made) {
        return std::unexpected(made.error());
      }
    }
  }
  // The native window.
  GtkWidget* window = make_native_window(e, state.context.compiled.default_icon);

  // Browser arguments: autoplay is always allowed; the proxy goes to the data manager.
  const auto args = browser_arguments(e);
  if (!args) {
    gtk_widget_destroy(window);
    return std::unexpected(args.error());
  }

  // The web view, with its scripts and bridge in place before its first navigation.
  WebKitWebView* view = gtk::make_web_view(state, e, folders, plan, *args);
  ++open_windows;
  front_window = GTK_WINDOW(window);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), nullptr);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  if (e.maximized) {
    gtk_window_maximize(GTK_WINDOW(window));
  }
  if (e.fullscreen) {
    gtk_window_fullscreen(GTK_WINDOW(window));
  }
  if (e.visible) {
    gtk_widget_show_all(window);
    if (e.focus) {
      gtk_window_present(GTK_WINDOW(window));
    }
  }

  // The start page.
  webkit_web_view_load_uri(view, plan.start_address.c_str());
  return {};
}

bool bring_to_front() {
  if (front_window == nullptr) {
    return false;
  }
  // Maps a minimised window again and asks the window manager for the focus, with the time of
  // the start that asked (GtkApplication took it from that start's startup notification).
  gtk_window_deiconify(front_window);
  gtk_window_present(front_window);
  return true;
}

}  // namespace zarvo::shell::platform
