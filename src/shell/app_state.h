#pragma once

// Internal to the shell and its backends.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/app.h"

namespace zarvo::shell {

struct RunningService {
  ServiceRegistration registration;
  std::shared_ptr<void> state;
};

struct AppState {
  AppContext context;
  std::string bridge_key;
  std::string bridge_script;
  std::vector<RunningService> services;  // in registration order
  SetupHook setup_hook;
  BridgeHandler bridge_handler;
};

}  // namespace zarvo::shell
