#include "shell/gtk/process_failure.h"

#include <chrono>
#include <memory>
#include <utility>

#include "shell/engine_recovery.h"
#include "shell/error_page.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/view_state.h"

namespace zarvo::shell::gtk {
namespace {

// What a view keeps to recover, alive as long as the view.
struct Watch {
  EngineRecovery recovery;
  std::string start_address;
  config::Color background;
  // The grace period's timer while the web process does not answer.
  guint grace_timer = 0;
  // The client ended the web process for not answering: its end is not a crash.
  bool ended_as_stuck = false;
  // The address the view showed when its web process went, to load again.
  std::string shown_address;

  Watch() = default;
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  // A timer left running would fire on a view that is gone.
  ~Watch() { stop_grace(); }

  void stop_grace() {
    if (grace_timer != 0) {
      g_source_remove(std::exchange(grace_timer, 0));
    }
  }
};

constexpr const char* kWatchKey = "zarvo-process-watch";

Watch& watch_of(WebKitWebView* view) {
  return *kept_on_view<Watch>(view, kWatchKey);
}

// Runs once the signal that told of the death has returned: the engine is done with its own
// clean-up of the old process by then, and a load starts a new one.
gboolean load_again(gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  // A view the page closed is out of its window for good: nothing to bring back.
  if (gtk_widget_get_parent(GTK_WIDGET(view)) == nullptr) {
    return G_SOURCE_REMOVE;
  }
  Watch& watch = watch_of(view);
  const std::string& address = watch.shown_address;
  const EngineFailure failure = std::exchange(watch.ended_as_stuck, false)
                                    ? EngineFailure::kRendererUnresponsive
                                    : EngineFailure::kRendererExited;
  switch (watch.recovery.decide(failure, EngineRecovery::Clock::now())) {
    case Recovery::kNothing:
      break;
    case Recovery::kReload:
    case Recovery::kRecreate:
      // The view keeps its context, scripts, settings and colours: a new web process starts
      // with all of them for this load.
      webkit_web_view_load_uri(view, address.c_str());
      break;
    case Recovery::kErrorPage: {
      // Shown under the address, so the reload key goes there.
      const std::string html =
          error_page_html(std::string(kEngineFailedText), address, watch.background);
      webkit_web_view_load_alternate_html(view, html.c_str(), address.c_str(), nullptr);
      break;
    }
  }
  return G_SOURCE_REMOVE;
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  Watch& watch = watch_of(view);
  watch.stop_grace();
  // Read now: once the signal has returned, the view has forgotten it.
  const char* shown = webkit_web_view_get_uri(view);
  watch.shown_address = shown != nullptr && *shown != '\0' ? shown : watch.start_address;
  g_idle_add_full(G_PRIORITY_DEFAULT, &load_again, g_object_ref(view), g_object_unref);
}

gboolean end_if_still_stuck(gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  Watch& watch = watch_of(view);
  watch.grace_timer = 0;
  if (!webkit_web_view_get_is_web_process_responsive(view)) {
    watch.ended_as_stuck = true;
    // Ends with "web-process-terminated", which brings the page back.
    webkit_web_view_terminate_web_process(view);
  }
  return G_SOURCE_REMOVE;
}

void on_responsiveness(WebKitWebView* view, GParamSpec*, gpointer) {
  Watch& watch = watch_of(view);
  if (webkit_web_view_get_is_web_process_responsive(view)) {
    watch.stop_grace();
  } else if (watch.grace_timer == 0) {
    watch.grace_timer = g_timeout_add_seconds_full(G_PRIORITY_DEFAULT,
                                                   static_cast<guint>(kUnresponsiveGrace.count()),
                                                   &end_if_still_stuck, view, nullptr);
  }
}

}  // namespace

void recover_from_process_failures(WebKitWebView* view, std::string start_address,
                                   const config::Color& background) {
  Watch& watch = keep_on_view(view, kWatchKey, std::make_unique<Watch>());
  watch.start_address = std::move(start_address);
  watch.background = background;
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), nullptr);
  g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsiveness),
                   nullptr);
}

}  // namespace zarvo::shell::gtk
