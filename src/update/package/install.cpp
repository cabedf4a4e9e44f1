#include "update/package/install.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "update/package/command_line.h"
#include "update/package/launch.h"
#include "update/package/package_format.h"
#include "update/package/prepare.h"
#include "update/package/private_files.h"

namespace zarvo::update {
namespace {

std::optional<std::string_view> system_root() {
  const char* value = std::getenv("SYSTEMROOT");
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string_view(value);
}

}  // namespace

UpdateError install(std::span<const std::byte> package, const PendingUpdate& update) {
  auto kind = recognise_package(package);
  if (!kind) {
    return kind.error();
  }
  auto prepared =
      prepare_package(package, *kind, temporary_folder(), update.product_name, update.version);
  if (!prepared) {
    return prepared.error();
  }
  const InstallerLaunch launch =
      installer_launch(*prepared, update.install_mode, update.program_arguments,
                       update.installer_args, system_root());
  if (update.pre_exit_hook) {
    update.pre_exit_hook();
  }
  if (auto started = launch_installer(launch); !started) {
    if (update.exit_abandoned_hook) {
      update.exit_abandoned_hook();
    }
    return started.error();
  }
  exit_for_installer();
}

}  // namespace zarvo::update
