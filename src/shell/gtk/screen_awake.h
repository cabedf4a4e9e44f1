#pragma once

// Keeping the screen awake through the desktop's services on the session bus.

#include <gio/gio.h>

#include <string>

#include "shell/gtk/gobject_ptr.h"

namespace zarvo::shell::gtk {

// Asks the desktop to keep the screen awake, and to stop again. The request goes to the
// freedesktop screen saver; where none answers, to the session manager, which is what a GNOME
// session offers. Without a session bus or either service nothing happens: the screen then
// sleeps as it would anyway.
class ScreenAwake {
 public:
  ScreenAwake(std::string application, std::string reason);
  ScreenAwake(const ScreenAwake&) = delete;
  ScreenAwake& operator=(const ScreenAwake&) = delete;
  // Releases a held request and waits until it has left the process.
  ~ScreenAwake();

  // Holds or releases; repeating the current state does nothing.
  void set_held(bool held);

 private:
  enum class Desktop { kScreenSaver, kSessionManager };
  enum class State { kReleased, kAsking, kHeld };

  void ask(Desktop desktop);
  void release_cookie();
  static void on_inhibited(GObject* source, GAsyncResult* result, gpointer self);

  std::string application_;
  std::string reason_;
  GObjectPtr<GDBusConnection> bus_;
  bool bus_tried_ = false;
  bool wanted_ = false;
  State state_ = State::kReleased;
  Desktop desktop_ = Desktop::kScreenSaver;
  guint32 cookie_ = 0;
  // Set while a request is under way, which holds it: its answer must not reach a destroyed
  // object.
  GCancellable* pending_ = nullptr;
};

}  // namespace zarvo::shell::gtk
