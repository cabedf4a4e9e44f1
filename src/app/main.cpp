/*
 * Assembles the application and runs it on the main thread. Services go into the builder before
 * the bridge, which covers only those registered by then. The context is made separately, and both
 * are moved into the build, whose failure is fatal.
 */
#include "access/native_services.h"
#include "app/error_line.h"
#include "app/services.h"
#include "app/startup.h"
#include "app/update_task.h"
#include "base/fatal.h"
#include "config/app_config.h"
#include "shell/builder.h"

using namespace zarvo;

int main() {
  base::set_thread_name("main");

  shell::Builder builder;
  app::register_services(builder);
  access::install_bridge(builder, access::shipped_grant_table(), app::write_bridge_line);
  // The hook only starts a detached thread, so it reports success whatever later becomes of the
  // update.
  builder.set_setup_hook(
      [](shell::Application& application) -> std::expected<void, shell::ShellError> {
        app::start_deferred_update(application.handle(), app::make_update_task(app::dialog_asker));
        return {};
      });

  shell::AppContext context = app::build_context_on_large_stack([] {
    return shell::AppContext{
        .compiled = config::build_config(config::compiled_settings()),
        .pages = shell::compiled_pages(),
    };
  });

  auto application = shell::build(std::move(builder), std::move(context));
  if (!application) {
    base::fatal("ZARVO TV 를 시작하지 못했습니다: " + application.error().message());
  }
  std::move(*application).run();
}
