#pragma once

// The running application's state, internal to the shell and its backends.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_context.h"
#include "shell/page_messages.h"
#include "shell/service.h"
#include "shell/setup_hook.h"

namespace zarvo::shell {

// What a transport calls with each bridge message: the program's handler, bound to its state.
using BoundBridgeHandler = std::function<void(const BridgeMessage&, EnvelopeSender)>;

struct AppState {
  AppContext context;
  std::string bridge_key;
  std::string bridge_script;
  std::vector<ServiceRegistration> services;  // in registration order
  SetupHook setup_hook;
  BoundBridgeHandler bridge_handler;  // empty: every message is dropped
};

// Binds the program's bridge handler to the state, which it then hands each message as the
// application's handle. The binding holds the state weakly, since the state owns it.
void bind_bridge_handler(const std::shared_ptr<AppState>& state, BridgeHandler handler);

}  // namespace zarvo::shell
