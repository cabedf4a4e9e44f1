#pragma once

// The native services of this module (the external opener and the dialog) and the bridge's set-up.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "access/access_error.h"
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

using OpenCallback = std::function<void(std::expected<void, AccessError>)>;

// Opens a URL with the desktop's default handler and reports the outcome on the main thread.
void open_external(const std::string& url, OpenCallback done);

// Makes the bridge for the services registered so far, which checks every call against `grants`
// and the shell's local origin and writes its diagnostic lines to `diagnostics`, and gives the
// builder its handler and page script.
void install_bridge(shell::Builder& builder, GrantTable grants, DiagnosticSink diagnostics);

}  // namespace zarvo::access
