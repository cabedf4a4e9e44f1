#pragma once

// Putting the application together: services, bridge and start-up hook, then build().

#include <expected>
#include <string>
#include <vector>

#include "shell/application.h"

namespace zarvo::shell {

// Collects the run's bridge key, the native services and the start-up hook.
class Builder {
 public:
  // Draws the run's bridge key from the system's secure random source.
  Builder();

  Builder& register_service(ServiceRegistration service);
  Builder& set_setup_hook(SetupHook hook);
  // Handles bridge messages; without one every message is dropped.
  Builder& set_bridge_handler(BridgeHandler handler);
  // The script that places the bridge into every page, ahead of the services' scripts.
  Builder& set_bridge_script(std::string script);

  const std::string& bridge_key() const { return bridge_key_; }
  const std::vector<ServiceRegistration>& services() const { return services_; }

 private:
  friend std::expected<Application, ShellError> build(Builder&&, AppContext&&);
  std::string bridge_key_;
  std::vector<ServiceRegistration> services_;
  SetupHook setup_hook_;
  BridgeHandler bridge_handler_;
  std::string bridge_script_;
};

// Builds the application: checks every service's plug-in settings with its setup.
[[nodiscard]] std::expected<Application, ShellError> build(Builder&& builder, AppContext&& context);

// 32 random bytes as 64 hexadecimal digits.
std::string draw_bridge_key();

}  // namespace zarvo::shell
