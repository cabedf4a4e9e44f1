// One instance per user on Linux: the desktop's unique-application mechanism. The first start owns
// the application id on the session bus (a GtkApplication, registered, whose "activate" brings
// the window forward); a later start finds it owned and calls the owner's Activate with the
// startup notification it was given, which lets the window manager give the window the focus.
// The session bus is the user's own: another user's start never reaches it. Without a session bus
// GApplication runs as an instance of its own, and so does the client.

#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "shell/gtk/gobject_ptr.h"
#include "shell/single_instance.h"

namespace zarvo::shell::instance {
namespace {

// RequestName's flag for a name that is not to be waited for.
constexpr guint32 kDoNotQueue = 4;
// A running instance answers at once; one that does not within this time is treated as ending.
constexpr int kActivateTimeoutMs = 3000;
constexpr auto kRetryPause = std::chrono::milliseconds(100);

struct Claimed {
  gtk::GObjectPtr<GtkApplication> application;
  std::string id;
  BringForward bring_forward;
};

Claimed& claimed() {
  static Claimed state;
  return state;
}

void on_activate(GApplication*, gpointer) {
  // GtkApplication has taken the caller's startup notification into the display just before
  // this, so presenting the window now counts as the viewer's own request.
  if (claimed().bring_forward) {
    static_cast<void>(claimed().bring_forward());
  }
}

// The platform data GtkApplication's own remote side sends: the startup notification of this
// start, by the names X11 and Wayland window managers look for.
GVariant* platform_data() {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  for (const auto& [variable, key] : {std::pair{"DESKTOP_STARTUP_ID", "desktop-startup-id"},
                                      std::pair{"XDG_ACTIVATION_TOKEN", "activation-token"}}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0' && g_utf8_validate(value, -1, nullptr)) {
      g_variant_builder_add(&builder, "{sv}", key, g_variant_new_string(value));
    }
  }
  return g_variant_builder_end(&builder);
}

GVariant* bus_daemon_call(GDBusConnection* bus, const char* method, GVariant* parameters,
                          const GVariantType* reply_type) {
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", method, parameters, reply_type,
                                     G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
}

// Asks the owner of the id to come forward; true once it has answered. An owner that ends before
// answering (its connection goes, and the bus says so) or does not answer in time gives false.
bool ask_to_come_forward(GDBusConnection* bus, const std::string& id) {
  const std::string path = bus_object_path(id);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, id.c_str(), path.c_str(), "org.freedesktop.Application", "Activate",
      g_variant_new("(@a{sv})", platform_data()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
      kActivateTimeoutMs, nullptr, &error);
  return reply != nullptr;
}

// Whether some connection owns the name.
bool has_owner(GDBusConnection* bus, const std::string& id) {
  g_autoptr(GVariant) reply =
      bus_daemon_call(bus, "NameHasOwner", g_variant_new("(s)", id.c_str()), G_VARIANT_TYPE("(b)"));
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
  }
  return owned != FALSE;
}

}  // namespace

Start claim(std::string_view identifier, BringForward bring_forward) {
  const std::string id = bus_application_id(identifier);
  if (!g_application_id_is_valid(id.c_str())) {
    return Start::kFirst;
  }
  // GApplication's own connection, which it shares.
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    return Start::kFirst;
  }
  const auto deadline = std::chrono::steady_clock::now() + kHandOverWait;
  for (;;) {
    // A later start only asks: GApplication's own remote side would first fetch the owner's
    // actions, and wait the bus's 25 s on an owner that is ending.
    if (!has_owner(bus, id)) {
      gtk::GObjectPtr<GtkApplication> application(
          gtk_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
      GApplication* app = G_APPLICATION(application.get());
      g_autoptr(GError) error = nullptr;
      const bool registered = g_application_register(app, nullptr, &error);
      if (registered && !g_application_get_is_remote(app)) {
        g_signal_connect(app, "activate", G_CALLBACK(&on_activate), nullptr);
        claimed() = Claimed{std::move(application), id, std::move(bring_forward)};
        return Start::kFirst;
      }
      if (!registered && !has_owner(bus, id)) {
        // The bus would not let the name be taken, and nobody holds it: nothing to hand over to.
        return Start::kFirst;
      }
      if (registered) {
        // Another start took the name first. A registered application complains when it goes,
        // so this one stays.
        static_cast<void>(application.release());
      }
    }
    if (ask_to_come_forward(bus, id)) {
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      return Start::kHandedOver;
    }
    // The owner is ending (its name goes with its connection) or is not answering yet.
    if (std::chrono::steady_clock::now() >= deadline) {
      return Start::kHandedOver;
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

namespace {

// The session bus the claim was made on; none when this start made no claim.
GDBusConnection* claimed_bus() {
  GtkApplication* application = claimed().application.get();
  return application == nullptr ? nullptr
                                : g_application_get_dbus_connection(G_APPLICATION(application));
}

}  // namespace

// GApplication has no call to let its name go; the bus daemon's own does it. The objects
// GApplication exported stay in place, so owning the name again routes later starts to them.
void release() {
  if (GDBusConnection* bus = claimed_bus(); bus != nullptr) {
    g_autoptr(GVariant) reply = bus_daemon_call(
        bus, "ReleaseName", g_variant_new("(s)", claimed().id.c_str()), G_VARIANT_TYPE("(u)"));
  }
}

void reclaim() {
  if (GDBusConnection* bus = claimed_bus(); bus != nullptr) {
    // Not queued: a start that took the name meanwhile keeps it.
    g_autoptr(GVariant) reply = bus_daemon_call(
        bus, "RequestName", g_variant_new("(su)", claimed().id.c_str(), kDoNotQueue),
        G_VARIANT_TYPE("(u)"));
  }
}

}  // namespace zarvo::shell::instance
