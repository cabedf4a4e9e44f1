#pragma once

// A stand-in for the desktop's screen saver on the session bus: it grants every Inhibit and
// records each call with the process that made it.

#include <gio/gio.h>
#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zarvo::testing {

struct ScreenSaverCall {
  std::string method;  // "Inhibit" or "UnInhibit"
  std::string application;
  std::string reason;
  guint32 cookie = 0;
  pid_t pid = 0;
};

class ScreenSaverStandIn {
 public:
  // Takes org.freedesktop.ScreenSaver on the session bus of the environment.
  ScreenSaverStandIn();
  ~ScreenSaverStandIn();
  bool ready() const { return owned_; }

  std::vector<ScreenSaverCall> calls() const;
  std::vector<ScreenSaverCall> calls_from(pid_t pid) const;

 private:
  static void on_call(GDBusConnection*, const char* sender, const char*, const char*,
                      const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self);

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  bool owned_ = false;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<ScreenSaverCall> calls_;
  guint32 next_cookie_ = 1;
  std::map<std::string, pid_t> pids_;  // by unique bus name
};

}  // namespace zarvo::testing
