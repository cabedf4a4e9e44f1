/*
 * Provides the command tables behind the page's opener and dialog services and wires the bridge
 * into the application builder. Each command checks its JSON arguments first and answers a bad one
 * with a rejection at once; otherwise it starts the native work and replies from that work's
 * callback. Handlers therefore return before the user has answered a dialog, and each callback
 * holds its own copy of the reply.
 */
#include "access/native_services.h"

#include <utility>

#include "access/native_dialog.h"
#include "access/page_scripts.h"
#include "config/url.h"
#include "shell/platform.h"

namespace zarvo::access {
namespace {

AccessError argument_error(std::string text) {
  return {AccessError::Kind::kArguments, std::move(text)};
}

// The text argument named `field`; none when it is missing or not a text.
std::optional<std::string> text_arg(const nlohmann::json& args, const char* field) {
  const auto it = args.find(field);
  if (it == args.end() || !it->is_string()) {
    return std::nullopt;
  }
  return it->get<std::string>();
}

// Only the message is required. A title or kind that is missing or not a text is treated as
// absent, leaving no title and kInfo, while a text kind outside the three names is an error. The
// buttons are left to the calling command.
std::expected<MessageRequest, AccessError> dialog_request(const shell::CommandCaller& caller,
                                                          const nlohmann::json& args) {
  auto message = text_arg(args, "message");
  if (!message) {
    return std::unexpected(argument_error("the message must be a text"));
  }
  MessageRequest request;
  request.message = *std::move(message);
  request.title = text_arg(args, "title");
  request.owner_window = caller.window_label;
  if (auto kind = text_arg(args, "kind")) {
    if (*kind == "warning") {
      request.kind = MessageKind::kWarning;
    } else if (*kind == "error") {
      request.kind = MessageKind::kError;
    } else if (*kind != "info") {
      return std::unexpected(argument_error("the kind must be info, warning or error"));
    }
  }
  return request;
}

}  // namespace

bool openable_url(std::string_view url) {
  auto parsed = config::Url::parse(url);
  if (!parsed) {
    return false;
  }
  // Lowered before comparing, so "HTTPS" passes as "https". An address of another scheme, such as
  // file:, is refused.
  const std::string scheme = config::ascii_lower(parsed->scheme());
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

CommandTable opener_commands() {
  CommandTable commands;
  commands["open_url"] = [](const shell::AppHandle&, const shell::CommandCaller&,
                            const nlohmann::json& args, shell::BridgeReply reply) {
    auto url = text_arg(args, "url");
    if (!url) {
      reply(rejection("the url must be a text"));
      return;
    }
    // Checked before open_external, which itself passes on whatever address it is given.
    if (!openable_url(*url)) {
      reply(rejection("only web, mail and telephone addresses are opened"));
      return;
    }
    open_external(*url, [reply](std::expected<void, AccessError> opened) {
      reply(opened ? shell::BridgeResult(nullptr) : rejection(opened.error().message()));
    });
  };
  return commands;
}

CommandTable dialog_commands() {
  CommandTable commands;
  commands["message"] = [](const shell::AppHandle& app, const shell::CommandCaller& caller,
                           const nlohmann::json& args, shell::BridgeReply reply) {
    auto request = dialog_request(caller, args);
    if (!request) {
      reply(rejection(request.error().message()));
      return;
    }
    request->buttons = MessageButtons::ok();
    // The result is ignored: closing the dialog in whatever way answers null.
    show_message_dialog(app, *std::move(request),
                        [reply](MessageResult) { reply(shell::BridgeResult(nullptr)); });
  };
  commands["confirm"] = [](const shell::AppHandle& app, const shell::CommandCaller& caller,
                           const nlohmann::json& args, shell::BridgeReply reply) {
    auto request = dialog_request(caller, args);
    if (!request) {
      reply(rejection(request.error().message()));
      return;
    }
    request->buttons = MessageButtons::ok_cancel();
    // Copied because the request is moved into the dialog, while the callback still needs the
    // layout to read the result. Ok answers true; Cancel, Escape and the close box answer false.
    const MessageButtons buttons = request->buttons;
    show_message_dialog(app, *std::move(request), [reply, buttons](MessageResult result) {
      reply(shell::BridgeResult(is_yes(buttons, result)));
    });
  };
  return commands;
}

void install_bridge(shell::Builder& builder, GrantTable grants, DiagnosticSink diagnostics) {
  // The handler's captured shared_ptr keeps the bridge alive after this function returns. The
  // bridge and the page script get the same key from the builder; with differing keys the bridge
  // could not match the script's messages to its own key.
  auto bridge = std::make_shared<Bridge>(
      builder.bridge_key(), builder.services(), std::move(grants),
      local_origin_rule(shell::platform::local_origin()), std::move(diagnostics));
  builder.set_bridge_script(bridge_script(builder.bridge_key()));
  builder.set_bridge_handler(
      [bridge](const shell::AppHandle& app, const shell::BridgeMessage& message,
               shell::EnvelopeSender send) { bridge->handle(app, message, std::move(send)); });
}

}  // namespace zarvo::access
