#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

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

 private:
  friend class Gate;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed_;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied_;
  std::vector<Scope> scopes_;
  bool app_commands_listed_ = false;
};

// The table as shipped: nothing granted, application commands not listed.
GrantTable shipped_grant_table();

}  // namespace zarvo::access
