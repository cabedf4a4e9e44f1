/*
 * Checks which calls a Gate lets through for a given grant table. A call is described by a command
 * name and a CallSite of window, web view, URL and origin; admits() parses the name and asks a
 * gate built on the table. The first tests use the shipped table and an empty one, the fixture a
 * table with allowed and denied grants that overlap, so that precedence, label globs and scopes
 * can be seen.
 */
#include <gtest/gtest.h>

#include "access/grant_table.h"

namespace zarvo::access {
namespace {

// The defaults describe a remote-looking page in window and web view "main"; a test passing kLocal
// may leave that URL, since the origin is given and not derived from it.
CallSite site(Origin origin, std::string_view url = "https://tv.example.com/live",
              std::string_view window = "main", std::string_view webview = "main") {
  return CallSite{window, webview, url, origin};
}

bool admits(const GrantTable& table, std::string_view full, const CallSite& s) {
  return Gate(table).admits(full, parse_command_name(full), s);
}

TEST(GateTest, ShippedTableRefusesAllButLocalApplicationCommands) {
  const GrantTable table = shipped_grant_table();
  // This flag is what lets hello through from local pages in the last case below; with it set, as
  // in the next test, the command would need a grant.
  ASSERT_FALSE(table.app_commands_listed());
  struct Case {
    const char* command;
    Origin origin;
    bool admitted;
  };
  const Case cases[] = {
      {"plugin:opener|open_url", Origin::kRemote, false},
      {"plugin:opener|open_url", Origin::kLocal, false},
      {"plugin:dialog|confirm", Origin::kLocal, false},
      {"plugin:nosuch|thing", Origin::kRemote, false},
      {"hello", Origin::kRemote, false},
      {"hello", Origin::kLocal, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(admits(table, c.command, site(c.origin)), c.admitted)
        << c.command << (c.origin == Origin::kLocal ? " local" : " remote");
  }
}

TEST(GateTest, ListedApplicationCommandsNeedAGrantEvenLocally) {
  const GrantTable table({}, {}, {}, /*app_commands_listed=*/true);
  EXPECT_FALSE(admits(table, "hello", site(Origin::kLocal)));
}

class GrantedTableTest : public ::testing::Test {
 protected:
  static GrantTable make() {
    std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
    std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
    // The remote grant matches on the web view label, the local one on the window label. The local
    // grant also carries 0, the index of the single scope passed to the table below.
    allowed["plugin:opener|open_url"] = {
        CommandGrant{RemoteOrigin{"https://*.example.com/*"}, {}, {"ma?n"}, std::nullopt},
        CommandGrant{LocalOrigin{}, {"[mp]ain"}, {}, 0},
    };
    // Denied for one window although the allowed globs above cover it.
    denied["plugin:opener|open_url"] = {
        CommandGrant{RemoteOrigin{"**"}, {"pain"}, {"pain"}, std::nullopt},
    };
    // Application commands are listed in this table, so hello is admitted only where this remote
    // grant applies, and local pages lose it.
    allowed["hello"] = {CommandGrant{RemoteOrigin{"https://tv.example.com/*"}, {"*"}, {}, {}}};
    return GrantTable(std::move(allowed), std::move(denied), {Scope{{"https://*"}, {}}}, true);
  }
  GrantTable table_ = make();
};

TEST_F(GrantedTableTest, DeniedBeforeAllowedAndGlobsOnLabelsAndUrl) {
  struct Case {
    const char* what;
    const char* command;
    CallSite site;
    bool admitted;
  };
  // For window "pain" with web view "main", the remote allowed grant matches through ma?n, but the
  // denied grant matches through the window label alone and wins. The same window is admitted on a
  // local page, because the denied grant covers remote origins only.
  const Case cases[] = {
      {"remote, url and web view match", "plugin:opener|open_url", site(Origin::kRemote), true},
      {"remote, url misses", "plugin:opener|open_url",
       site(Origin::kRemote, "https://example.org/"), false},
      {"remote, labels miss", "plugin:opener|open_url",
       site(Origin::kRemote, "https://tv.example.com/", "other", "other"), false},
      {"remote, only the window label matches the denied grant", "plugin:opener|open_url",
       site(Origin::kRemote, "https://tv.example.com/", "pain", "main"), false},
      {"local, window class matches", "plugin:opener|open_url",
       site(Origin::kLocal, "zarvo://localhost/", "main", "x"), true},
      {"local, denied window", "plugin:opener|open_url",
       site(Origin::kLocal, "zarvo://localhost/", "pain", "x"), true},
      {"other command", "plugin:opener|other", site(Origin::kRemote), false},
      {"listed application command, remote", "hello", site(Origin::kRemote), true},
      {"listed application command, local", "hello", site(Origin::kLocal), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(admits(table_, c.command, c.site), c.admitted) << c.what;
  }
}

TEST_F(GrantedTableTest, LookupReturnsOnlyMatchingGrantsWithTheirScope) {
  const auto grants = Gate(table_).lookup("plugin:opener|open_url",
                                          site(Origin::kLocal, "zarvo://localhost/", "pain", ""));
  // Of the grants for this command only the local one fits: [mp]ain matches "pain", while the
  // other is for remote pages.
  ASSERT_EQ(grants.size(), 1u);
  ASSERT_TRUE(grants[0].scope);
  const Scope* scope = table_.scope(*grants[0].scope);
  ASSERT_NE(scope, nullptr);
  EXPECT_EQ(scope->allowed, std::vector<std::string>{"https://*"});
  // The table holds one scope, so index 7 is out of range and gives null rather than an error.
  EXPECT_EQ(table_.scope(7), nullptr);
}

}  // namespace
}  // namespace zarvo::access
