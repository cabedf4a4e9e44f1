#include "shell/builder.h"

#include <array>

#include "base/fatal.h"
#include "base/os.h"
#include "shell/app_state.h"

namespace zarvo::shell {

std::string draw_bridge_key() {
  std::array<unsigned char, 32> bytes{};
  if (!base::os::secure_random(bytes)) {
    base::fatal("the secure random source could not be initialised");
  }
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  // High half first: 0xA7 becomes "a7", and a byte below 0x10 keeps its leading zero, which holds
  // the length at 64.
  for (const unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xF];
  }
  return hex;
}

Builder::Builder() : bridge_key_(draw_bridge_key()) {}

Builder& Builder::register_service(ServiceRegistration service) {
  services_.push_back(std::move(service));
  return *this;
}

Builder& Builder::set_setup_hook(SetupHook hook) {
  setup_hook_ = std::move(hook);
  return *this;
}

Builder& Builder::set_bridge_handler(BridgeHandler handler) {
  bridge_handler_ = std::move(handler);
  return *this;
}

Builder& Builder::set_bridge_script(std::string script) {
  bridge_script_ = std::move(script);
  return *this;
}

void bind_bridge_handler(const std::shared_ptr<AppState>& state, BridgeHandler handler) {
  if (!handler) {
    state->bridge_handler = {};
    return;
  }
  state->bridge_handler = [weak = std::weak_ptr(state), handler = std::move(handler)](
                              const BridgeMessage& message, EnvelopeSender send) {
    if (auto alive = weak.lock()) {
      handler(AppHandle(std::move(alive)), message, std::move(send));
    }
  };
}

std::expected<Application, ShellError> build(Builder&& builder, AppContext&& context) {
  auto state = std::make_shared<AppState>(AppState{
      .context = std::move(context),
      .bridge_key = std::move(builder.bridge_key_),
      .bridge_script = std::move(builder.bridge_script_),
      .services = {},
      .setup_hook = std::move(builder.setup_hook_),
      .bridge_handler = {},
  });
  bind_bridge_handler(state, std::move(builder.bridge_handler_));
  for (auto& registration : builder.services_) {
    if (registration.setup) {
      if (auto started = registration.setup(state->context.config().plugins); !started) {
        return std::unexpected(ShellError{ShellError::Kind::kPluginSettings,
                                          "invalid settings for service \"" + registration.name +
                                              "\": " + started.error().message()});
      }
    }
    state->services.push_back(std::move(registration));
  }
  return Application(std::move(state));
}

}  // namespace zarvo::shell
