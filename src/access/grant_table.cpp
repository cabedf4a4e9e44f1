/*
 * Decides calls by looking up the full command name and testing each entry found against the
 * caller's origin and labels. Denials are examined before allowances, and a call passes when at
 * least one allowed entry remains. One shortcut bypasses the table, for application commands from
 * local pages.
 */
#include "access/grant_table.h"

#include <algorithm>

#include "access/glob.h"

namespace zarvo::access {
namespace {

// An empty pattern list matches no label.
bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns,
                             [label](const std::string& p) { return glob_match(p, label); });
}

bool origin_admits(const OriginRule& rule, const CallSite& site) {
  if (std::holds_alternative<LocalOrigin>(rule)) {
    return site.origin == Origin::kLocal;
  }
  // A local page never satisfies a remote rule, even if its URL fits the pattern.
  return site.origin == Origin::kRemote &&
         glob_match(std::get<RemoteOrigin>(rule).url_pattern, site.document_url);
}

}  // namespace

GrantTable shipped_grant_table() {
  return GrantTable{};
}

bool grant_matches(const CommandGrant& grant, const CallSite& site) {
  return origin_admits(grant.origin, site) && (any_matches(grant.webviews, site.webview_label) ||
                                               any_matches(grant.windows, site.window_label));
}

std::vector<CommandGrant> Gate::lookup(std::string_view full_name, const CallSite& site) const {
  std::lock_guard lock(table_.mutex_);
  // One denied entry that fits the call site outweighs every allowed one; denied entries for other
  // sites have no effect.
  if (auto denied = table_.denied_.find(full_name); denied != table_.denied_.end()) {
    if (std::ranges::any_of(denied->second,
                            [&](const CommandGrant& g) { return grant_matches(g, site); })) {
      return {};
    }
  }
  // Matching grants are copied, so the result stays valid after the lock is released.
  std::vector<CommandGrant> grants;
  if (auto allowed = table_.allowed_.find(full_name); allowed != table_.allowed_.end()) {
    std::ranges::copy_if(allowed->second, std::back_inserter(grants),
                         [&](const CommandGrant& g) { return grant_matches(g, site); });
  }
  return grants;
}

bool Gate::admits(std::string_view full_name, const CommandName& name, const CallSite& site) const {
  // With an unlisted table this admits even unknown application names; Bridge::dispatch then
  // answers them as not found.
  if (site.origin == Origin::kLocal && !table_.app_commands_listed() &&
      name.kind == CommandName::Kind::kApplication) {
    return true;
  }
  return !lookup(full_name, site).empty();
}

}  // namespace zarvo::access
