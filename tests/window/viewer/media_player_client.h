#pragma once

// The desktop's side of a media session on the session bus: finds the media player a page
// publishes and presses its keys, as a desktop's media keys do.

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>

namespace zarvo::testing {

class MediaPlayerClient {
 public:
  // On the session bus of the environment.
  MediaPlayerClient();

  // The bus name of the one media player there is, once it has appeared.
  std::optional<std::string> wait_for_player();

  // The name the player gives of itself; empty when it cannot be read.
  std::string identity(const std::string& player);

  // The play/pause key; false when the player did not answer.
  bool play_pause(const std::string& player);

 private:
  // The reply, or null when there is no bus or the call failed.
  GVariant* call(const char* name, const char* path, const char* interface, const char* method,
                 GVariant* parameters);

  std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> bus_;
};

}  // namespace zarvo::testing
