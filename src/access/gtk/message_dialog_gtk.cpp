#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "access/native_dialog.h"

namespace zarvo::access {
namespace {

// Lives as long as the dialog's response handler. A dialog that goes away unanswered (its owner
// closed) still delivers one result: Cancel, as for Escape.
struct PendingDialog {
  MessageButtons buttons;
  MessageCallback on_result;
  bool answered = false;

  void deliver(std::optional<int> pressed) {
    if (!answered) {
      answered = true;
      on_result(map_result(buttons, pressed));
    }
  }
};

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::kWarning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::kError:
      return GTK_MESSAGE_ERROR;
    case MessageKind::kInfo:
      break;
  }
  return GTK_MESSAGE_INFO;
}

const char* icon_name(MessageKind kind) {
  switch (kind) {
    case MessageKind::kWarning:
      return "dialog-warning";
    case MessageKind::kError:
      return "dialog-error";
    case MessageKind::kInfo:
      break;
  }
  return "dialog-information";
}

// The toolkit's own, translated, texts for the standard buttons.
const char* standard_label(int id) {
  switch (id) {
    case kButtonCancel:
      return g_dgettext("gtk30", "_Cancel");
    case kButtonYes:
      return g_dgettext("gtk30", "_Yes");
    case kButtonNo:
      return g_dgettext("gtk30", "_No");
    default:
      return g_dgettext("gtk30", "_OK");
  }
}

// The program's window that hosts a web view: the owner of page dialogs. The program has one.
GtkWindow* find_owner() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* owner = nullptr;
  for (GList* item = toplevels; item != nullptr && owner == nullptr; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    if (child != nullptr && WEBKIT_IS_WEB_VIEW(child) &&
        gtk_widget_get_visible(GTK_WIDGET(window))) {
      owner = window;
    }
  }
  g_list_free(toplevels);
  return owner;
}

void on_response(GtkDialog* dialog, gint response, gpointer user_data) {
  auto* pending = static_cast<PendingDialog*>(user_data);
  // Escape and the close box arrive as a delete event; every button has a positive id.
  pending->deliver(response > 0 ? std::optional<int>(response) : std::nullopt);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void release_pending(gpointer user_data, GClosure*) {
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(user_data));
  pending->deliver(std::nullopt);
}

void present(MessageRequest request, std::string title, MessageCallback on_result) {
  GtkWindow* owner = request.owner_window ? find_owner() : nullptr;
  // Modal only to its owner: a modal dialog without one would hold input from every window of
  // the program, so the main window could not even be closed while, say, the update prompt is up.
  const auto flags =
      owner != nullptr ? GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT : GtkDialogFlags{};
  GtkWidget* widget =
      gtk_message_dialog_new(owner, static_cast<GtkDialogFlags>(flags), message_type(request.kind),
                             GTK_BUTTONS_NONE, "%s", request.message.c_str());
  auto* dialog = GTK_DIALOG(widget);
  gtk_window_set_title(GTK_WINDOW(widget), title.c_str());
  // The dialog draws no icon of its own any more; it goes beside the text, as the kind asks.
  GtkWidget* text_area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget));
  if (GtkWidget* row = gtk_widget_get_parent(text_area); row != nullptr && GTK_IS_BOX(row)) {
    GtkWidget* icon = gtk_image_new_from_icon_name(icon_name(request.kind), GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(row), icon, 0);
  }
  const auto buttons = dialog_buttons(request.buttons);
  for (const DialogButton& button : buttons) {
    const char* label = button.label.empty() ? standard_label(button.id) : button.label.c_str();
    GtkWidget* made = gtk_dialog_add_button(dialog, label, button.id);
    if (!button.label.empty()) {
      gtk_button_set_use_underline(GTK_BUTTON(made), FALSE);  // custom labels show as given
    }
  }
  gtk_dialog_set_default_response(dialog, buttons.front().id);
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response),
                        new PendingDialog{request.buttons, std::move(on_result)}, &release_pending,
                        GConnectFlags{});
  gtk_widget_show_all(widget);
  if (GtkWidget* first = gtk_dialog_get_widget_for_response(dialog, buttons.front().id)) {
    gtk_widget_grab_focus(first);
  }
  gtk_window_present(GTK_WINDOW(widget));
}

}  // namespace

void show_message_dialog(const shell::AppHandle& app, MessageRequest request,
                         MessageCallback on_result) {
  std::string title = request.title ? *request.title : app.config().product_name;
  app.run_on_main([request = std::move(request), title = std::move(title),
                   on_result = std::move(on_result)]() mutable {
    present(std::move(request), std::move(title), std::move(on_result));
  });
}

}  // namespace zarvo::access
