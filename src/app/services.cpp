/*
 * Registers the program's three native services with the shell's builder. Opener and dialog each
 * pair a page script with the commands that pages call, while the updater brings only a setup
 * check.
 */
#include "app/services.h"

#include "access/native_services.h"
#include "access/page_scripts.h"
#include "config/updater_config.h"

namespace zarvo::app {

void register_services(shell::Builder& builder) {
  builder.register_service(
      shell::ServiceRegistration{.name = std::string(kOpenerService),
                                 .page_script = std::string(access::opener_page_script()),
                                 .commands = access::opener_commands(),
                                 .setup = {}});
  builder.register_service(
      shell::ServiceRegistration{.name = std::string(kDialogService),
                                 .page_script = std::string(access::dialog_page_script()),
                                 .commands = access::dialog_commands(),
                                 .setup = {}});
  // With no script and no commands, the updater gives pages nothing to call; its work is done
  // natively by the update task.
  builder.register_service(shell::ServiceRegistration{
      .name = std::string(kUpdaterService),
      .page_script = {},
      .commands = {},
      // The settings are checked once, here; a bad endpoint stops start-up.
      .setup =
          [](const config::PluginSettings& settings) {
            // The check's outcome is returned as the setup's own result. The update task later
            // reads the same settings without checking them again, so it relies on this step.
            return config::validate_updater_config(settings.updater);
          },
  });
}

}  // namespace zarvo::app
