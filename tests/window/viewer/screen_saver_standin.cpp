/*
 * Takes the name org.freedesktop.ScreenSaver on the session bus and logs each Inhibit and
 * UnInhibit with its caller's process id. The constructor registers the object and requests the
 * name, then starts a thread that runs a main loop of its own. That loop delivers method calls to
 * on_call, which appends them to calls_ under mutex_. Test threads read the log through calls()
 * and calls_from(), which hand out copies, so a result does not grow as more calls arrive.
 */
#include "screen_saver_standin.h"

namespace zarvo::testing {
namespace {

constexpr const char* kInterface = R"(<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="Inhibit">
      <arg type="s" name="application_name" direction="in"/>
      <arg type="s" name="reason_for_inhibit" direction="in"/>
      <arg type="u" name="cookie" direction="out"/>
    </method>
    <method name="UnInhibit">
      <arg type="u" name="cookie" direction="in"/>
    </method>
  </interface>
</node>)";

// Asks the bus for the process behind a unique name and returns 0 when it gives no answer. It
// blocks for up to 5 seconds.
pid_t sender_pid(GDBusConnection* bus, const char* sender) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixProcessID", g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply == nullptr) {
    return 0;
  }
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return static_cast<pid_t>(pid);
}

}  // namespace

ScreenSaverStandIn::ScreenSaverStandIn() {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  // GDBus delivers an object's calls to the context that is thread-default at registration, so
  // this push must come before the registration for on_call to run on thread_.
  g_main_context_push_thread_default(context_);
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus_ != nullptr) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable{&ScreenSaverStandIn::on_call, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(
        bus_, "/org/freedesktop/ScreenSaver", node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // Requested after the object is registered, so a client that sees the name can already reach
    // the object.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.ScreenSaver", 4u /* no queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply != nullptr) {
      guint32 result = 0;
      g_variant_get(reply, "(u)", &result);
      owned_ = result == 1;  // primary owner
      g_variant_unref(reply);
    }
  }
  g_main_context_pop_thread_default(context_);
  thread_ = std::thread([this] {
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });
}

ScreenSaverStandIn::~ScreenSaverStandIn() {
  g_main_loop_quit(loop_);
  // Once the thread has ended, no on_call is using the members released below.
  thread_.join();
  if (bus_ != nullptr) {
    if (registration_ != 0) {
      g_dbus_connection_unregister_object(bus_, registration_);
    }
    g_object_unref(bus_);
  }
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void ScreenSaverStandIn::on_call(GDBusConnection* bus, const char* sender, const char*, const char*,
                                 const char* method, GVariant* parameters,
                                 GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<ScreenSaverStandIn*>(data);
  ScreenSaverCall call;
  call.method = method;
  // Looked up before the lock is taken, so a slow bus does not hold up readers of the log.
  call.pid = sender_pid(bus, sender);
  {
    // A release can come as the process ends, when the bus no longer knows its id.
    std::lock_guard lock(self->mutex_);
    if (call.pid != 0) {
      // If ":1.7" was once resolved to 4242, a later call from it whose lookup gives 0 is still
      // logged as 4242; a sender never resolved stays 0.
      self->pids_[sender] = call.pid;
    } else if (auto known = self->pids_.find(sender); known != self->pids_.end()) {
      call.pid = known->second;
    }
  }
  const std::string name(method);
  if (name == "Inhibit") {
    const char* application = nullptr;
    const char* reason = nullptr;
    g_variant_get(parameters, "(&s&s)", &application, &reason);
    call.application = application;
    call.reason = reason;
    {
      std::lock_guard lock(self->mutex_);
      call.cookie = self->next_cookie_++;
      self->calls_.push_back(call);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", call.cookie));
  } else {
    // kInterface declares just two methods, so this is UnInhibit. Its cookie is logged as sent,
    // without a check that it was granted.
    g_variant_get(parameters, "(u)", &call.cookie);
    {
      std::lock_guard lock(self->mutex_);
      self->calls_.push_back(call);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

std::vector<ScreenSaverCall> ScreenSaverStandIn::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<ScreenSaverCall> ScreenSaverStandIn::calls_from(pid_t pid) const {
  std::vector<ScreenSaverCall> out;
  for (auto& c : calls()) {
    if (c.pid == pid) {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace zarvo::testing
