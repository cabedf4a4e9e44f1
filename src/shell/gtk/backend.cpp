#include "shell/gtk/backend.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <future>

#include "base/fatal.h"
#include "shell/platform.h"

namespace zarvo::shell::platform {
namespace {

gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

gtk::Backend g_backend;

}  // namespace

void post_to_main(std::function<void()> work) {
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_posted, new std::function<void()>(std::move(work)),
                  &delete_posted);
}

void prepare_for_exit(AppState&) {
  // The engine writes cookies as they change; a round trip through the main loop lets every
  // change that was already queued reach it first.
  std::promise<void> done;
  auto finished = done.get_future();
  post_to_main([&done] { done.set_value(); });
  finished.wait();
}

void request_exit(int code) {
  post_to_main([code] {
    g_backend.exit_code = code;
    gtk_main_quit();
  });
}

void run(std::shared_ptr<AppState> state, Application& app) {
  // The window's class (X11) and application id (Wayland) are the identifier, which names the
  // installed desktop entry: the dock shows the running window under the entry's icon.
  // GTK's start-up sets the class from the program name, capitalised; hence the class after it.
  const std::string& identifier = state->context.config().identifier;
  g_set_prgname(identifier.c_str());
  // The name the desktop shows for the program: the engine's media session carries it to the
  // desktop's media controls.
  g_set_application_name(state->context.config().product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    base::fatal(
        "failed to set up the application: the window system cannot be opened (no display)");
  }
  gdk_set_program_class(identifier.c_str());
  state->backend = &g_backend;
  for (const auto& entry : state->context.config().windows) {
    if (!entry.create) {
      continue;
    }
    if (auto created = gtk::create_window(*state, entry); !created) {
      base::fatal("failed to set up the application: " + created.error().description);
    }
  }
  if (state->setup_hook) {
    if (auto hooked = state->setup_hook(app); !hooked) {
      base::fatal("failed to set up the application: " + hooked.error());
    }
  }
  gtk_main();
  // The last window is gone. Work still under way (an update check, the deferred thread) is
  // abandoned: the process ends without running static destructors under their feet.
  std::fflush(nullptr);
  std::_Exit(g_backend.exit_code);
}

}  // namespace zarvo::shell::platform
