#include "shell/gtk/playback_watch.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "shell/gtk/client_world.h"
#include "shell/gtk/screen_awake.h"
#include "shell/gtk/view_state.h"

namespace zarvo::shell::gtk {
namespace {

// The watcher's script and its channel live in the client's own script world: page scripts of
// any frame can neither post a report nor see the frame ids.
constexpr const char* kChannel = "zarvoPlayback";
// A report is a few dozen bytes; anything longer is not one.
constexpr std::size_t kMaxReport = 256;

// The engine tells whether the page makes sound, and whether it is in fullscreen, but not
// whether what plays has a picture: each frame reports that from its media elements. What counts
// is what is in the document and playing: media events do not bubble, so they are caught on their
// way down, which only an element in the document has; an element that leaves the document is
// judged gone at once, as its own pause (which the engine makes after the removal) never reaches
// the document. Elements are held weakly: a service that builds a new player for every channel
// throws the old ones away, and the watcher must not be what keeps them.
constexpr const char* kScript = R"js((() => {
  const channel = window.webkit && window.webkit.messageHandlers &&
                  window.webkit.messageHandlers.zarvoPlayback;
  if (!channel) return;
  // Taken now, before page script can replace them.
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const frame = Math.random().toString(36).slice(2);
  // Each element seen once, as a weak reference; the map's entry goes with its element.
  const refs = new WeakMap();
  const seen = new Set();
  let removals = null;
  let last = "";
  const send = (video, any) => {
    const state = (video ? "v" : "-") + (any ? "m" : "-");
    if (state === last) return;
    last = state;
    post(stringify({ frame, video, media: any }));
  };
  const judge = () => {
    let video = false, any = false;
    for (const ref of seen) {
      const m = ref.deref();
      if (m === undefined || !m.isConnected) {
        seen.delete(ref);
        if (m !== undefined) refs.delete(m);
        continue;
      }
      if (m.paused || m.ended) continue;
      any = true;
      // The engine counts a muted element as making sound; a muted video is a picture alone.
      if (m instanceof HTMLVideoElement && m.videoWidth > 0 && !m.muted && m.volume > 0)
        video = true;
    }
    // Removals matter only while something is watched.
    if (seen.size === 0 && removals) {
      removals.disconnect();
      removals = null;
    }
    send(video, any);
  };
  const watch = (m) => {
    if (refs.has(m)) return;
    const ref = new WeakRef(m);
    refs.set(m, ref);
    seen.add(ref);
    if (!removals) {
      removals = new MutationObserver((records) => {
        if (records.some((r) => r.removedNodes.length > 0)) judge();
      });
      removals.observe(document, { childList: true, subtree: true });
    }
  };
  const report = (event) => {
    const m = event.target;
    if (m instanceof HTMLMediaElement && m.isConnected) watch(m);
    judge();
  };
  for (const type of ["play", "playing", "pause", "ended", "emptied", "resize", "loadeddata",
                      "volumechange"])
    document.addEventListener(type, report, true);
  addEventListener("pagehide", () => send(false, false));
})();)js";

// The set of frames is bounded all the same.
constexpr std::size_t kMaxFrames = 64;

class PlaybackWatch {
 public:
  explicit PlaybackWatch(WebKitWebView* view)
      : view_(view), awake_(g_get_prgname() != nullptr ? g_get_prgname() : "", "Playing video") {}

  void on_frame(const std::string& frame, bool video, bool media) {
    update(video_frames_, frame, video);
    update(media_frames_, frame, media);
    apply();
  }
  void set_fullscreen(bool fullscreen) {
    fullscreen_ = fullscreen;
    apply();
  }
  // A new document starts with nothing playing.
  void forget_frames() {
    video_frames_.clear();
    media_frames_.clear();
    apply();
  }
  void apply() {
    const bool sound = webkit_web_view_is_playing_audio(view_);
    awake_.set_held((sound && !video_frames_.empty()) || (fullscreen_ && !media_frames_.empty()));
  }

 private:
  static void update(std::set<std::string>& frames, const std::string& frame, bool on) {
    if (!on) {
      frames.erase(frame);
    } else if (frames.size() < kMaxFrames) {
      frames.insert(frame);
    }
  }

  WebKitWebView* view_;
  ScreenAwake awake_;
  std::set<std::string> video_frames_;
  std::set<std::string> media_frames_;
  bool fullscreen_ = false;
};

constexpr const char* kWatchKey = "zarvo-playback";

// Every handler is given the view; the watch lives in its data until the view goes.
PlaybackWatch* watch_of(gpointer view) {
  return kept_on_view<PlaybackWatch>(view, kWatchKey);
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  const auto message = read_client_report(result, kMaxReport);
  if (!message.is_object() || !message.contains("frame") || !message["frame"].is_string() ||
      !message.contains("video") || !message["video"].is_boolean() || !message.contains("media") ||
      !message["media"].is_boolean()) {
    return;
  }
  if (auto* watch = watch_of(data); watch != nullptr)
    watch->on_frame(message["frame"].get<std::string>(), message["video"].get<bool>(),
                    message["media"].get<bool>());
}

void on_sound(GObject*, GParamSpec*, gpointer data) {
  if (auto* watch = watch_of(data); watch != nullptr)
    watch->apply();
}

gboolean on_enter_fullscreen(WebKitWebView*, gpointer data) {
  if (auto* watch = watch_of(data); watch != nullptr)
    watch->set_fullscreen(true);
  return FALSE;
}

gboolean on_leave_fullscreen(WebKitWebView*, gpointer data) {
  if (auto* watch = watch_of(data); watch != nullptr)
    watch->set_fullscreen(false);
  return FALSE;
}

// Only once the new document is in: a load that never gets there (a navigation refused or
// cancelled, an answer without content, a download) leaves the page playing what it played, and
// its frames report only changes.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    if (auto* watch = watch_of(data); watch != nullptr)
      watch->forget_frames();
  }
}

// The window is closing: the screen may sleep again, and the desktop must hear so before the
// process ends.
void on_destroy(GtkWidget* view, gpointer) {
  g_object_set_data(G_OBJECT(view), kWatchKey, nullptr);
}

}  // namespace

void add_playback_script(WebKitUserContentManager* manager) {
  add_client_script(manager, kScript, kChannel);
}

void keep_awake_while_playing(WebKitWebView* view) {
  keep_on_view(view, kWatchKey, std::make_unique<PlaybackWatch>(view));
  listen_on_client_channel(view, kChannel, G_CALLBACK(on_message));
  g_signal_connect(view, "notify::is-playing-audio", G_CALLBACK(on_sound), view);
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), view);
  g_signal_connect(view, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), view);
  g_signal_connect(view, "destroy", G_CALLBACK(on_destroy), nullptr);
}

}  // namespace zarvo::shell::gtk
