/*
 * Assembles and runs the application on the main thread. Services, the bridge and the setup hook
 * go into a builder, the context is made on a separate large-stack thread, and shell::build
 * consumes both. A failed build ends the process with its description.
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
  const auto bridge = access::install_bridge(builder);
  bridge->set_diagnostics(app::write_bridge_line);
  // The hook only starts the delayed update thread and returns, so set-up does not wait for the
  // update.
  builder.set_setup_hook([](shell::Application& application) -> std::expected<void, std::string> {
    app::start_deferred_update(application.handle(), app::make_update_task(app::dialog_asker));
    return {};
  });

  shell::AppContext context = app::build_context_on_large_stack([] {
    return shell::AppContext{
        .compiled = config::build_config(config::compiled_settings()),
        .pages = shell::compiled_pages(),
    };
  });

  // The bridge checks every call against it; it lives as long as the process, since run() never
  // returns.
  const access::GrantTable grants = access::shipped_grant_table();
  auto application = shell::build(std::move(builder), std::move(context));
  if (!application) {
    base::fatal("ZARVO TV 를 시작하지 못했습니다: " + application.error().description);
  }
  // Attaching needs the handle of the built application, so it follows the build, and it comes
  // before run(), which does not return.
  access::attach_bridge(*bridge, application->handle(), grants);
  std::move(*application).run();
}
