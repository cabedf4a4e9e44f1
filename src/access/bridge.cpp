/*
 * Takes a page's message through fixed stages: decode it, compare its key, wrap the sender so that
 * it answers once, then either fetch queued channel data or ask the gate and run a service's
 * command. Up to the key check a failure leaves only a diagnostic line; after it, a refusal goes
 * back to the page as a rejection. The command tables are filled in the constructor and only
 * looked up afterwards.
 */
#include "access/bridge.h"

#include <atomic>
#include <exception>

#include "access/command_name.h"

namespace zarvo::access {
namespace {

// Makes sure a reply goes out once, however often a command answers, in the envelope that
// names the call.
shell::BridgeReply answer_once(shell::EnvelopeSender send, std::optional<std::uint64_t> id) {
  // Shared, so that copies of the reply see the same flag; with a flag each, two copies could both
  // send.
  auto answered = std::make_shared<std::atomic_flag>();
  return [answered, send = std::move(send), id](shell::BridgeResult result) {
    if (!answered->test_and_set()) {
      send(shell::answer_envelope(result, id));
    }
  };
}

}  // namespace

shell::BridgeResult rejection(std::string text) {
  return std::unexpected(nlohmann::json(std::move(text)));
}

std::string not_allowed_text(std::string_view full_name) {
  return "Command " + std::string(full_name) + " not allowed by ACL";
}

Bridge::Bridge(std::string key, const std::vector<shell::ServiceRegistration>& services,
               GrantTable grants, LocalOriginRule local, DiagnosticSink diagnostics)
    : key_(std::move(key)),
      grants_(std::move(grants)),
      local_(std::move(local)),
      diagnostics_(std::move(diagnostics)) {
  for (const auto& service : services) {
    // A service registered twice under one name keeps only the later command table.
    services_[service.name] = service.commands;
  }
}

void Bridge::diagnose(std::string_view line) const {
  if (diagnostics_) {
    diagnostics_(line);
  }
}

bool Bridge::key_matches(std::string_view key) const {
  // Compares every byte, so the time taken says nothing about where a guess went wrong.
  if (key.size() != key_.size()) {
    return false;
  }
  // Gathers the bits in which the bytes differ: 'a' against 'c' leaves 2, and no later byte can
  // clear it.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < key.size(); ++i) {
    difference |= static_cast<unsigned char>(key[i] ^ key_[i]);
  }
  return difference == 0;
}

void Bridge::handle(const shell::AppHandle& app, const shell::BridgeMessage& message,
                    shell::EnvelopeSender send) {
  const CallSite site{message.window_label, message.webview_label, message.document_url,
                      classify_origin(message.document_url, local_)};
  auto decoded = decode_call(message.body);
  if (!decoded) {
    diagnose("page bridge: a message was dropped: " + decoded.error().message());
    return;
  }
  if (!key_matches(decoded->address.key)) {
    diagnose("page bridge: a call was dropped: its bridge key did not match");
    return;
  }
  // Made only after the key has matched, because a message dropped above must get no answer.
  shell::BridgeReply reply = answer_once(std::move(send), decoded->address.id);
  if (!decoded->call) {
    reply(rejection(decoded->call.error().message()));
    return;
  }
  const BridgeCall& call = *decoded->call;
  const CommandName name = parse_command_name(call.cmd);
  if (call.cmd == kFetchChannelCommand) {
    const auto id = call.args.find("id");
    // Type and range are tested before the conversion below, so a negative, fractional or too
    // large id is refused rather than turned into the number of another channel.
    if (id == call.args.end() || !id->is_number_unsigned() ||
        id->get<std::uint64_t>() > std::numeric_limits<ChannelTable::Id>::max()) {
      reply(rejection("invalid channel id"));
      return;
    }
    auto data = channels_.fetch(id->get<ChannelTable::Id>());
    reply(data ? shell::BridgeResult(*std::move(data)) : rejection(data.error().message()));
    return;
  }
  // The channel fetch above has already returned, so the gate judges only the remaining commands.
  if (!Gate(grants_).admits(call.cmd, name, site)) {
    reply(rejection(not_allowed_text(call.cmd)));
    return;
  }
  dispatch(app, call, name, message, std::move(reply));
}

void Bridge::dispatch(const shell::AppHandle& app, const BridgeCall& call, const CommandName& name,
                      const shell::BridgeMessage& message, shell::BridgeReply reply) {
  if (name.kind == CommandName::Kind::kApplication) {
    // The program defines no application commands.
    reply(rejection("Command " + call.cmd + " not found"));
    return;
  }
  const auto service = services_.find(name.service);
  if (service == services_.end()) {
    reply(rejection("plugin " + name.service + " not found"));
    return;
  }
  const auto command = service->second.find(name.command);
  if (command == service->second.end()) {
    reply(rejection("Command " + name.command + " not found"));
    return;
  }
  const shell::CommandCaller caller{message.window_label, message.webview_label,
                                    message.document_url};
  // The reply is passed on without std::move because the catch blocks may still need it. If a
  // handler answers and then throws, the rejection is swallowed by the flag in answer_once.
  try {
    command->second(app, caller, call.args, reply);
  } catch (const std::exception& e) {
    reply(rejection("Command " + name.command + " failed: " + e.what()));
  } catch (...) {
    reply(rejection("Command " + name.command + " failed"));
  }
}

}  // namespace zarvo::access
