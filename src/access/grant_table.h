#pragma once

// Which page may call which command: the grant table and the gate that decides by it.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "access/command_name.h"
#include "access/origin.h"

namespace zarvo::access {

// Where a granted call may come from.
struct LocalOrigin {};
struct RemoteOrigin {
  std::string url_pattern;  // glob over the calling document's URL
};
using OriginRule = std::variant<LocalOrigin, RemoteOrigin>;

// One entry of the grant table.
struct CommandGrant {
  OriginRule origin;
  std::vector<std::string> windows;   // globs over the calling window's label
  std::vector<std::string> webviews;  // globs over the calling web view's label
  std::optional<std::size_t> scope;   // index into GrantTable::scopes
};

struct Scope {
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
};

// The gate's table of granted page commands, built once at start-up and never changed.
class GrantTable {
 public:
  GrantTable() = default;
  GrantTable(std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed,
             std::map<std::string, std::vector<CommandGrant>, std::less<>> denied,
             std::vector<Scope> scopes, bool app_commands_listed)
      : allowed_(std::move(allowed)),
        denied_(std::move(denied)),
        scopes_(std::move(scopes)),
        app_commands_listed_(app_commands_listed) {}

  GrantTable(GrantTable&& other) noexcept
      : allowed_(std::move(other.allowed_)),
        denied_(std::move(other.denied_)),
        scopes_(std::move(other.scopes_)),
        app_commands_listed_(other.app_commands_listed_) {}
  GrantTable& operator=(GrantTable&&) = delete;

  bool app_commands_listed() const { return app_commands_listed_; }
  // The scope a grant refers to; none for an index outside the table.
  const Scope* scope(std::size_t index) const {
    return index < scopes_.size() ? &scopes_[index] : nullptr;
  }

 private:
  friend class Gate;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed_;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied_;
  std::vector<Scope> scopes_;
  bool app_commands_listed_ = false;
};

// The table as shipped: nothing granted, application commands not listed. Empty on purpose:
// the pages the window shows (the service's, and whatever they navigate to) need no native
// service, and the program's own native code reaches the services directly, so every service
// command from a page is refused before any service hears of it.
GrantTable shipped_grant_table();

// Where a bridge call comes from.
struct CallSite {
  std::string_view window_label;
  std::string_view webview_label;
  std::string_view document_url;
  Origin origin = Origin::kRemote;
};

// A grant applies when its origin rule admits the call and the web view's or the window's label
// matches one of its patterns.
[[nodiscard]] bool grant_matches(const CommandGrant& grant, const CallSite& site);

// Decides whether a page may run a command.
class Gate {
 public:
  explicit Gate(const GrantTable& table) : table_(table) {}

  // The grants for the call, with the table locked: none when a matching grant is denied,
  // else the matching allowed ones.
  [[nodiscard]] std::vector<CommandGrant> lookup(std::string_view full_name,
                                                 const CallSite& site) const;

  // Application commands from local pages skip the table unless the table lists them; every
  // other call needs a grant.
  [[nodiscard]] bool admits(std::string_view full_name, const CommandName& name,
                            const CallSite& site) const;

 private:
  const GrantTable& table_;
};

}  // namespace zarvo::access
