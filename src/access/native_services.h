#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "access/bridge.h"
#include "shell/builder.h"
#include "shell/service.h"

namespace zarvo::access {

using CommandTable = std::map<std::string, shell::CommandHandler, std::less<>>;

// The external opener: "open_url" with {url}.
[[nodiscard]] CommandTable opener_commands();

// The dialog service: "message" and "confirm" with {message, title?, kind?}; message answers
// null, confirm answers true or false.
[[nodiscard]] CommandTable dialog_commands();

// The schemes the opener hands to the desktop: web, mail and telephone addresses.
[[nodiscard]] bool openable_url(std::string_view url);

using OpenCallback = std::function<void(std::expected<void, std::string>)>;

// Opens a URL with the desktop's default handler and reports the outcome on the main thread.
void open_external(const std::string& url, OpenCallback done);

// Creates the bridge for the services registered so far and gives the builder its handler and
// page script. Attach the returned bridge to the application once it is built.
[[nodiscard]] std::shared_ptr<Bridge> install_bridge(shell::Builder& builder);

// Connects the bridge to the built application and the grant table it checks calls against,
// which must outlive the bridge's use.
void attach_bridge(Bridge& bridge, const shell::AppHandle& app, const GrantTable& grants);

}  // namespace zarvo::access
