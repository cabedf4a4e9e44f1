/*
 * Talks to a media player over D-Bus with blocking calls. They go through call(), which turns a
 * missing bus or a failed call into null. Callers take the bus name from wait_for_player() and
 * pass it to the other methods, which map null to an empty string or false.
 */
#include "media_player_client.h"

#include <string_view>

#include "support/wait.h"

namespace zarvo::testing {

// Without a session bus bus_ stays null, and unique_ptr then skips g_object_unref.
MediaPlayerClient::MediaPlayerClient()
    : bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), &g_object_unref) {}

std::optional<std::string> MediaPlayerClient::wait_for_player() {
  std::optional<std::string> found;
  eventually(
      [&] {
        g_autoptr(GVariant) reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", "ListNames", nullptr);
        if (reply == nullptr) {
          return false;
        }
        g_autoptr(GVariantIter) names = nullptr;
        const char* name = nullptr;
        g_variant_get(reply, "(as)", &names);
        while (g_variant_iter_next(names, "&s", &name)) {
          if (std::string_view(name).starts_with("org.mpris.MediaPlayer2.")) {
            // Copied, since "&s" only lends a pointer into data that is released when this attempt
            // ends. With several matches the last one listed wins.
            found = name;
          }
        }
        return found.has_value();
      },
      std::chrono::seconds(30));
  return found;
}

std::string MediaPlayerClient::identity(const std::string& player) {
  g_autoptr(GVariant) reply =
      call(player.c_str(), "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "Get",
           g_variant_new("(ss)", "org.mpris.MediaPlayer2", "Identity"));
  if (reply == nullptr) {
    return {};
  }
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(reply, "(v)", &value);
  // The property arrives in a variant, so its type is checked before it is read as a string.
  return g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr)
                                                            : "";
}

bool MediaPlayerClient::play_pause(const std::string& player) {
  g_autoptr(GVariant) reply = call(player.c_str(), "/org/mpris/MediaPlayer2",
                                   "org.mpris.MediaPlayer2.Player", "PlayPause", nullptr);
  return reply != nullptr;
}

GVariant* MediaPlayerClient::call(const char* name, const char* path, const char* interface,
                                  const char* method, GVariant* parameters) {
  if (bus_ == nullptr) {
    return nullptr;
  }
  // Blocks for at most 10000 ms; the caller owns the reply, hence g_autoptr at the call sites.
  return g_dbus_connection_call_sync(bus_.get(), name, path, interface, method, parameters, nullptr,
                                     G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
}

}  // namespace zarvo::testing
