/*
 * Registers three services with the shell builder. Two bring a page script and commands for pages;
 * the third has neither and uses its setup step to turn JSON settings into a typed configuration.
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
  builder.register_service(shell::ServiceRegistration{
      .name = std::string(kUpdaterService),
      .page_script = {},
      .commands = {},
      // The settings are read once, here; a bad endpoint stops start-up.
      .setup =
          [](const nlohmann::json& settings) -> std::expected<std::shared_ptr<void>, std::string> {
        auto cfg = config::updater_config_from_json(settings);
        if (!cfg) {
          return std::unexpected(cfg.error());
        }
        // The shared_ptr<void> hides the type but keeps the right deleter. The update task asks
        // for this state as config::UpdaterConfig under kUpdaterService, so the type made here and
        // the type requested there must change together.
        return std::make_shared<config::UpdaterConfig>(*std::move(cfg));
      },
  });
}

}  // namespace zarvo::app
