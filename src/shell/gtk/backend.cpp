// The GTK backend's event loop and its queue of work for the main thread.

#include <gtk/gtk.h>

#include <cstdlib>

#include "base/fatal.h"
#include "shell/gtk/media_buffers.h"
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

// The status the event loop was ended with; closing the last window leaves it 0.
int g_exit_status = 0;

}  // namespace

void post_to_main(std::function<void()> work) {
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_posted, new std::function<void()>(std::move(work)),
                  &delete_posted);
}

void start(const AppState& state) {
  // First: GTK's start-up may leave threads of its own running, and the environment is not
  // safe to change beside them.
  gtk::bound_kept_media();
  // The window's class (X11) and application id (Wayland) are the identifier, which names the
  // installed desktop entry: the dock shows the running window under the entry's icon.
  // GTK's start-up sets the class from the program name, capitalised; hence the class after it.
  const std::string& identifier = state.context.config().identifier;
  g_set_prgname(identifier.c_str());
  // The name the desktop shows for the program: the engine's media session carries it to the
  // desktop's media controls.
  g_set_application_name(state.context.config().product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    base::fatal(
        "failed to set up the application: the window system cannot be opened (no display)");
  }
  gdk_set_program_class(identifier.c_str());
}

int run_event_loop() {
  gtk_main();
  return g_exit_status;
}

void end_event_loop(int status) {
  g_exit_status = status;
  gtk_main_quit();
}

// The engine writes its stores (cookies, the profile) itself as they change, and its processes
// end with this one: there is nothing to let go of before an installer starts.
void release_web_views(std::function<void()> done) {
  done();
}

void restore_web_views() {}

void end_process(int status) {
  std::_Exit(status);
}

}  // namespace zarvo::shell::platform
