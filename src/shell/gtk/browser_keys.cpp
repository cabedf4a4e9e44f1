#include "shell/gtk/browser_keys.h"

#include <gdk/gdkkeysyms.h>

#include <memory>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/view_state.h"

namespace zarvo::shell::gtk {
namespace {

// X11 numbers the mouse's back and forward buttons 8 and 9.
constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

enum class Action { kNone, kReload, kReloadFromNetwork, kBack, kForward, kPrint };

constexpr auto kModifiers = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK;

// Keys the page gets first: a page that handles one (a player's own shortcut) keeps it.
Action page_first_action(const GdkEventKey* event) {
  const auto mods = event->state & kModifiers;
  const guint key = gdk_keyval_to_lower(event->keyval);
  if (key == GDK_KEY_F5 && mods == 0)
    return Action::kReload;
  if (key == GDK_KEY_F5 && mods == GDK_CONTROL_MASK)
    return Action::kReloadFromNetwork;
  if (key == GDK_KEY_r && mods == GDK_CONTROL_MASK)
    return Action::kReload;
  if (key == GDK_KEY_r && mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) {
    return Action::kReloadFromNetwork;
  }
  if (key == GDK_KEY_p && mods == GDK_CONTROL_MASK)
    return Action::kPrint;
  return Action::kNone;
}

// History keys are taken before the page: the engine spends every arrow key on scrolling, so an
// Alt+arrow would never come back unhandled.
Action window_first_action(const GdkEventKey* event) {
  const auto mods = event->state & kModifiers;
  if (mods != GDK_MOD1_MASK)
    return Action::kNone;
  if (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_KP_Left)
    return Action::kBack;
  if (event->keyval == GDK_KEY_Right || event->keyval == GDK_KEY_KP_Right)
    return Action::kForward;
  return Action::kNone;
}

// When the print dialog may open. The viewer's Ctrl+P always opens it; a page's print() only
// right after the viewer clicked or typed in the view, as browsers require of pop-ups, and not
// again for a while after the viewer cancelled one; and one dialog at a time. The dialog is modal:
// a page that called print() again after each Cancel would keep one up for good, and the window
// could not be closed.
struct PrintGate {
  static constexpr gint64 kGestureUs = 1'000'000;
  static constexpr gint64 kAfterCancelUs = 5'000'000;

  gint64 last_input_us = G_MININT64 / 2;
  gint64 cancelled_at_us = G_MININT64 / 2;
  bool open = false;
};

constexpr const char* kPrintGateKey = "zarvo-print-gate";

PrintGate& print_gate(WebKitWebView* view) {
  return *kept_on_view<PrintGate>(view, kPrintGateKey);
}

enum class Asker { kViewer, kPage };

void print_with(WebKitWebView* view, WebKitPrintOperation* operation, Asker asker) {
  PrintGate& gate = print_gate(view);
  const gint64 now = g_get_monotonic_time();
  if (gate.open ||
      (asker == Asker::kPage && (now - gate.last_input_us > PrintGate::kGestureUs ||
                                 now - gate.cancelled_at_us < PrintGate::kAfterCancelUs))) {
    return;
  }
  // The dialog runs its own loop, in which the window may go: the view stays until it returns.
  const auto keep = add_ref(view);
  gate.open = true;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  const auto response = webkit_print_operation_run_dialog(
      operation, gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
  gate.open = false;
  if (response == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
    gate.cancelled_at_us = g_get_monotonic_time();
  }
}

void print_page(WebKitWebView* view) {
  GObjectPtr<WebKitPrintOperation> operation(webkit_print_operation_new(view));
  print_with(view, operation.get(), Asker::kViewer);
}

// A page's print(): answered here in every case, so the engine never opens a dialog of its own.
gboolean on_page_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer) {
  print_with(view, operation, Asker::kPage);
  return TRUE;
}

void note_input(GtkWidget* view) {
  print_gate(WEBKIT_WEB_VIEW(view)).last_input_us = g_get_monotonic_time();
}

gboolean perform(WebKitWebView* view, Action action) {
  switch (action) {
    case Action::kNone:
      return FALSE;
    case Action::kReload:
      webkit_web_view_reload(view);
      break;
    case Action::kReloadFromNetwork:
      webkit_web_view_reload_bypass_cache(view);
      break;
    case Action::kBack:
      webkit_web_view_go_back(view);
      break;
    case Action::kForward:
      webkit_web_view_go_forward(view);
      break;
    case Action::kPrint:
      print_page(view);
      break;
  }
  return TRUE;
}

gboolean on_key_before_page(GtkWidget* view, GdkEventKey* event, gpointer) {
  note_input(view);
  return perform(WEBKIT_WEB_VIEW(view), window_first_action(event));
}

// The engine hands a key back here only when the page left it unhandled.
gboolean on_key_after_page(GtkWidget* view, GdkEventKey* event, gpointer) {
  return perform(WEBKIT_WEB_VIEW(view), page_first_action(event));
}

gboolean on_button(GtkWidget* view, GdkEventButton* event, gpointer) {
  if (event->type != GDK_BUTTON_PRESS)
    return FALSE;
  note_input(view);
  if (event->button == kBackButton)
    return perform(WEBKIT_WEB_VIEW(view), Action::kBack);
  if (event->button == kForwardButton)
    return perform(WEBKIT_WEB_VIEW(view), Action::kForward);
  return FALSE;
}

}  // namespace

void install_browser_keys(WebKitWebView* view) {
  keep_on_view(view, kPrintGateKey, std::make_unique<PrintGate>());
  g_signal_connect(view, "print", G_CALLBACK(on_page_print), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_before_page), nullptr);
  g_signal_connect_after(view, "key-press-event", G_CALLBACK(on_key_after_page), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button), nullptr);
}

}  // namespace zarvo::shell::gtk
