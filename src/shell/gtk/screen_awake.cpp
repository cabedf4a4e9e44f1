/*
 * Sends Inhibit over the session bus to keep the desktop from going idle, and later hands the
 * returned cookie back. set_held records the wish and starts a request when nothing is held; ask
 * sends it without blocking, and on_inhibited stores the cookie, turns to the second service, or
 * releases at once if the wish changed meanwhile. At most one request is under way per object, and
 * answers arrive through the GLib main loop.
 */
#include "shell/gtk/screen_awake.h"

#include <memory>
#include <utility>

namespace zarvo::shell::gtk {
namespace {

// The session manager's flag for "keep the session from going idle".
constexpr guint32 kInhibitIdle = 8;
constexpr int kCallTimeoutMs = 5000;

struct Interface {
  const char* name;
  const char* path;
  const char* interface;
  const char* release;
};

constexpr Interface kScreenSaver{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                 "org.freedesktop.ScreenSaver", "UnInhibit"};
constexpr Interface kSessionManager{"org.gnome.SessionManager", "/org/gnome/SessionManager",
                                    "org.gnome.SessionManager", "Uninhibit"};

// What a pending request needs when its answer comes: the object, unless it is gone.
struct Pending {
  // Borrowed: it may be followed only while the cancellable is not cancelled, because the
  // destructor cancels it.
  ScreenAwake* self;
  GObjectPtr<GCancellable> cancellable;
};

}  // namespace

ScreenAwake::ScreenAwake(std::string application, std::string reason)
    : application_(std::move(application)), reason_(std::move(reason)) {}

ScreenAwake::~ScreenAwake() {
  if (pending_ != nullptr) {
    g_cancellable_cancel(pending_);
  }
  release_cookie();
  if (bus_) {
    // The process may end right after the window: the release must have left by then.
    g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
  }
}

void ScreenAwake::set_held(bool held) {
  wanted_ = held;
  if (held && state_ == State::kReleased) {
    // The bus is tried once per object; after a failure bus_ stays empty and later calls just
    // record the wish.
    if (!bus_tried_) {
      bus_tried_ = true;
      bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    }
    if (bus_) {
      ask(Desktop::kScreenSaver);
    }
  } else if (!held && state_ == State::kHeld) {
    release_cookie();
  }
  // While asking, the answer checks what is wanted by then.
}

void ScreenAwake::ask(Desktop desktop) {
  desktop_ = desktop;
  state_ = State::kAsking;
  // The pending record owns the cancellable and is freed in on_inhibited; pending_ only borrows
  // it.
  auto* pending = new Pending{this, GObjectPtr<GCancellable>(g_cancellable_new())};
  pending_ = pending->cancellable.get();
  if (desktop == Desktop::kScreenSaver) {
    g_dbus_connection_call(bus_.get(), kScreenSaver.name, kScreenSaver.path, kScreenSaver.interface,
                           "Inhibit", g_variant_new("(ss)", application_.c_str(), reason_.c_str()),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs,
                           pending_, &ScreenAwake::on_inhibited, pending);
  } else {
    g_dbus_connection_call(
        bus_.get(), kSessionManager.name, kSessionManager.path, kSessionManager.interface,
        "Inhibit", g_variant_new("(susu)", application_.c_str(), 0u, reason_.c_str(), kInhibitIdle),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, pending_,
        &ScreenAwake::on_inhibited, pending);
  }
}

void ScreenAwake::on_inhibited(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // Checked before self is touched: the callback runs even after a cancel, when self may already
  // be destroyed.
  const bool cancelled = g_cancellable_is_cancelled(pending->cancellable.get());
  ScreenAwake* self = cancelled ? nullptr : pending->self;
  pending.reset();
  if (self == nullptr) {
    // The object is gone; a request that was granted all the same ends with the process's
    // connection, which the desktop watches.
    return;
  }
  // Cleared before ask can run below, since ask stores the next request's cancellable here.
  self->pending_ = nullptr;
  if (reply == nullptr) {
    self->state_ = State::kReleased;
    // A refusal from the session manager ends the attempt; the next set_held(true) starts again at
    // the screen saver.
    if (self->desktop_ == Desktop::kScreenSaver && self->wanted_) {
      self->ask(Desktop::kSessionManager);
    }
    return;
  }
  g_variant_get(reply, "(u)", &self->cookie_);
  self->state_ = State::kHeld;
  if (!self->wanted_) {
    self->release_cookie();
  }
}

void ScreenAwake::release_cookie() {
  if (state_ != State::kHeld || !bus_) {
    return;
  }
  // A cookie is valid only at the service that issued it, so desktop_ picks the receiver. No
  // answer is awaited, and the state changes at once.
  const Interface& where = desktop_ == Desktop::kScreenSaver ? kScreenSaver : kSessionManager;
  g_dbus_connection_call(bus_.get(), where.name, where.path, where.interface, where.release,
                         g_variant_new("(u)", cookie_), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                         kCallTimeoutMs, nullptr, nullptr, nullptr);
  state_ = State::kReleased;
  cookie_ = 0;
}

}  // namespace zarvo::shell::gtk
