/*
 * Puts a real window and web view into the test process and turns the asynchronous work of GTK and
 * WebKit into blocking calls by iterating the main loop until a flag or condition is set. The
 * constructor wires the bridge, the services and the app state together before it creates the
 * window, then picks out that window's web view. Loading a page and running a script in it both
 * wait through the same loop helper, so they belong on the thread that runs the main loop. Remote
 * pages come from one local HTTPS server that is shared by all callers in the process.
 */
#include "page_host.h"

#include <unistd.h>

#include <httplib.h>

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "access/native_services.h"
#include "access/page_scripts.h"
#include "app/error_line.h"
#include "config/app_config.h"
#include "config/build_settings.h"
#include "shell/builder.h"
#include "shell/local_content.h"
#include "shell/platform.h"
#include "support/https_server.h"
#include "support/processes.h"

namespace zarvo::access::testing {
namespace {

gboolean on_timeout(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  // Removes the source after its first firing, so the flag's address is not used again.
  return G_SOURCE_REMOVE;
}

constexpr const char* kBlankPage =
    "<!doctype html><meta charset=\"utf-8\"><title>test</title><body></body>";

}  // namespace

// The condition is tested before the first iteration, so one that already holds returns without
// running the loop.
bool run_until(const std::function<bool()>& done, int timeout_ms) {
  bool timed_out = false;
  const guint source = g_timeout_add(static_cast<guint>(timeout_ms), &on_timeout, &timed_out);
  while (!done() && !timed_out) {
    // Blocks until some source is due. The timer guarantees a wake-up even when nothing else
    // happens.
    g_main_context_iteration(nullptr, TRUE);
  }
  // A timer that fired has removed itself. One that has not must go now, because it points at a
  // local variable.
  if (!timed_out) {
    g_source_remove(source);
  }
  // Asked once more, so a condition met in the same iteration as the time-out still counts as
  // success.
  return done();
}

void run_for(int ms) {
  bool over = false;
  g_timeout_add(static_cast<guint>(ms), &on_timeout, &over);
  while (!over) {
    g_main_context_iteration(nullptr, TRUE);
  }
}

// The text goes in as script source: 5 posts a number, '[1, 2, 3]' in quotes posts a string. The
// listener is added before the event goes out, so an immediate answer is not missed. It takes the
// first answer whichever post caused it, so posts have to be made one at a time.
std::string raw_post(const std::string& expression) {
  return "new Promise((resolve) => {\n"
         "  addEventListener('zarvo-bridge-answer', (e) => resolve(e.detail), {once: true});\n"
         "  dispatchEvent(new CustomEvent('zarvo-bridge-call', {detail: (" +
         expression +
         ")}));\n"
         "})";
}

std::string remote_origin() {
  // The HTTPS server for remote pages, started once.
  static zarvo::testing::TestServer server(zarvo::testing::Transport::kDemoCertificate);
  static const bool started = [] {
    // Must be registered before the catch-all pattern, since the first matching route serves the
    // request.
    server.routes().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      res.set_content(kBlankPage, "text/html; charset=utf-8");
    });
    server.routes().Get(".*", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kBlankPage, "text/html; charset=utf-8");
    });
    server.start();
    return true;
  }();
  static_cast<void>(started);
  return server.origin();
}

PageHost::PageHost(std::string page_key, const std::string& prelude) {
  const std::string key = shell::draw_bridge_key();
  auto calls = open_url_calls_;
  // The real opener, counted on its way in: a call the gate lets through would reach it.
  CommandTable opener = opener_commands();
  // The capture copies the original entry before the assignment replaces it. The counter is
  // captured as a shared pointer, not through the host, because the state that holds this table
  // outlives the host.
  opener["open_url"] = [calls, real = opener["open_url"]](
                           const shell::AppHandle& app, const shell::CommandCaller& caller,
                           const nlohmann::json& args, shell::BridgeReply reply) {
    ++*calls;
    real(app, caller, args, std::move(reply));
  };
  std::vector<shell::ServiceRegistration> services{
      {"opener", std::string(opener_page_script()), std::move(opener), {}},
      {"dialog", std::string(dialog_page_script()), dialog_commands(), {}},
  };
  diagnostics_ = app::write_bridge_line;  // as the program writes them
  // Gets the services before they are moved into the state below. The sink looks up diagnostics_
  // for each line, so a later set_diagnostics takes effect without rebuilding the bridge.
  bridge_ = std::make_shared<Bridge>(key, services, shipped_grant_table(),
                                     local_origin_rule(shell::platform::local_origin()),
                                     [this](std::string_view line) {
                                       if (diagnostics_) {
                                         diagnostics_(line);
                                       }
                                     });
  auto handler = [this, bridge = bridge_](const shell::AppHandle& app,
                                          const shell::BridgeMessage& message,
                                          shell::EnvelopeSender send) {
    // Recorded before the bridge judges the message, so refused calls appear too. Text that is not
    // a JSON object is skipped here but still handed on.
    if (recording_) {
      const auto body = nlohmann::json::parse(message.body, nullptr, false);
      if (body.is_object()) {
        std::lock_guard lock(mutex_);
        recorded_.push_back({body.value("cmd", ""), body.value("args", nlohmann::json())});
      }
    }
    bridge->handle(app, message, std::move(send));
  };
  auto compiled = config::build_config(config::compiled_settings());
  config::WindowEntry entry = compiled.config.windows.at(0);
  entry.url = config::PageRef{config::PageRef::Kind::kLocal, "index.html"};
  entry.incognito = true;
  // The state and the bridge hold the drawn key, while the page script gets page_key if one was
  // given. A differing page_key therefore makes each call through the page's bridge carry a wrong
  // key.
  state_ = std::make_shared<shell::AppState>(shell::AppState{
      .context =
          shell::AppContext{.compiled = std::move(compiled), .pages = shell::compiled_pages()},
      .bridge_key = key,
      .bridge_script = prelude + bridge_script(page_key.empty() ? key : page_key),
      .services = std::move(services),
      .setup_hook = {},
      .bridge_handler = {},
  });
  shell::bind_bridge_handler(state_, handler);

  // The new window is found by comparing the toplevels before and after its creation. The lists
  // own only their cells, so freeing them leaves the windows alone.
  GList* before = gtk_window_list_toplevels();
  if (auto created = shell::create_window(*state_, entry); !created) {
    throw std::runtime_error(created.error().message());
  }
  GList* after = gtk_window_list_toplevels();
  for (GList* item = after; item != nullptr; item = item->next) {
    if (g_list_find(before, item->data) == nullptr) {
      view_ = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(item->data)));
    }
  }
  g_list_free(before);
  g_list_free(after);
  if (view_ == nullptr) {
    throw std::runtime_error("the window has no web view");
  }
  run_until([this] { return !webkit_web_view_is_loading(view_); });
}

// The view is given its own heap-allocated reference to the state, which is deleted along with the
// view.
PageHost::~PageHost() {
  state_->bridge_handler = {};
  // The web view keeps pointers into the state: its transport, and the pages it serves.
  g_object_set_data_full(
      G_OBJECT(view_), "zarvo-test-app-state", new std::shared_ptr<shell::AppState>(state_),
      [](gpointer state) { delete static_cast<std::shared_ptr<shell::AppState>*>(state); });
}

// The address is compared exactly, with the view and with location.href, so a redirect or another
// spelling of the URL never counts as loaded.
bool PageHost::load(const std::string& url) {
  // The first https load of a run fails on the test CA; the shell then accepts the certificate
  // and loads the page again. Wait for the view to settle on the page and ask the document.
  const auto settled = [&] {
    const char* now = webkit_web_view_get_uri(view_);
    return !webkit_web_view_is_loading(view_) && now != nullptr && url == now;
  };
  webkit_web_view_load_uri(view_, url.c_str());
  for (int attempt = 0; attempt < 5; ++attempt) {
    run_until(settled);
    // Gives a reload that follows a failed load time to start. If it has, the second check fails
    // and the next attempt waits for it without issuing another load.
    run_for(200);
    if (settled()) {
      const std::string state = call("return document.readyState + ' ' + location.href;");
      if (state == "complete " + url) {
        return true;
      }
      std::fprintf(stderr, "load of %s: %s; loading it again\n", url.c_str(), state.c_str());
      webkit_web_view_load_uri(view_, url.c_str());
    }
  }
  return false;
}

// Failures come back as text too, such as "<timed out>", so a comparison with the expected result
// simply fails.
std::string PageHost::call(const std::string& body, int timeout_ms) {
  struct Result {
    bool done = false;
    std::string text;
  } result;
  // The null world name selects the page's own script world, where window.__zarvoBridge is
  // visible.
  webkit_web_view_call_async_javascript_function(
      view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* res, gpointer p) {
        auto* out = static_cast<Result*>(p);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), res, &error);
        if (value == nullptr) {
          out->text = std::string("<script error: ") + (error ? error->message : "?") + ">";
          g_clear_error(&error);
        } else {
          // Both the string and the value belong to the caller here and are released separately.
          char* text = jsc_value_to_string(value);
          out->text = text != nullptr ? text : "";
          g_free(text);
          g_object_unref(value);
        }
        out->done = true;
      },
      &result);
  if (!run_until([&] { return result.done; }, timeout_ms)) {
    return "<timed out>";
  }
  return result.text;
}

std::vector<Recorded> PageHost::recorded() {
  std::lock_guard lock(mutex_);
  // Copied under the lock, so later calls do not change the caller's list.
  return recorded_;
}

void PageHost::clear_recorded() {
  std::lock_guard lock(mutex_);
  recorded_.clear();
}

// The engine's web processes are this process's own: it hosts the web view.
std::size_t web_process_kib() {
  std::size_t total = 0;
  for (const pid_t pid : zarvo::testing::web_processes(getpid())) {
    total += zarvo::testing::resident_kib(pid);
  }
  return total;
}

}  // namespace zarvo::access::testing
