/*
 * Tests what the bridge does with a page's message: drop it with a log line, refuse it with a
 * text, or pass it to a service command and return its reply in an envelope. The fixture sets up a
 * bridge with a small echo service and collects its log lines; its call helper sends one message
 * and reports the answers. Tests begin with the shipped grant table, and one installs its own. The
 * page's address matters as much as the command, so calls come from a remote or a local page.
 */
#include <gtest/gtest.h>

#include <optional>

#include "access/bridge.h"

namespace zarvo::access {
namespace {

// Both keys have the same length, so a refusal of the wrong one rests on its content.
const std::string kKey(64, 'a');
const std::string kWrongKey(64, 'b');
constexpr const char* kRemote = "https://tv.example.com/live";
constexpr const char* kLocal = "zarvo://localhost/index.html";

// The arguments are spliced in as raw JSON, not quoted or checked, so a test can pass any text. No
// id is set, so answers to these messages carry none.
std::string body(std::string_view key, std::string_view cmd, std::string_view args = "{}") {
  return R"({"key":")" + std::string(key) + R"(","cmd":")" + std::string(cmd) + R"(","args":)" +
         std::string(args) + R"(,"options":{}})";
}

// What became of one call: answered (once), or dropped (reply destroyed unanswered).
struct Outcome {
  // Counted instead of flagged, so that a second answer would show up as 2.
  int answers = 0;
  std::optional<shell::BridgeResult> result;
  nlohmann::json envelope;  // as the page reads it
  bool reply_released = false;
};

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override { make_bridge(shipped_grant_table()); }

  // Can be called again within a test: emplace destroys the earlier bridge, its open channels
  // included, while the collected lines and the last caller stay.
  void make_bridge(GrantTable table) {
    // The service name and the command keys form the names that pages call, such as
    // plugin:echo|say.
    shell::ServiceRegistration echo{"echo", {}, {}, {}};
    echo.commands["say"] = [this](const shell::AppHandle&, const shell::CommandCaller& caller,
                                  const nlohmann::json& args, shell::BridgeReply reply) {
      last_caller_ = caller;
      reply(nlohmann::json{{"heard", args}});
    };
    // Replies twice on purpose, to show that just the first answer reaches the page.
    echo.commands["twice"] = [](const shell::AppHandle&, const shell::CommandCaller&,
                                const nlohmann::json&, shell::BridgeReply reply) {
      reply(nlohmann::json(1));
      reply(nlohmann::json(2));
    };
    echo.commands["throws"] = [](const shell::AppHandle&, const shell::CommandCaller&,
                                 const nlohmann::json&,
                                 shell::BridgeReply) { throw std::runtime_error("boom"); };
    bridge_.emplace(kKey, std::vector{echo}, std::move(table),
                    local_origin_rule("zarvo://localhost"),
                    [this](std::string_view line) { lines_.emplace_back(line); });
  }

  // The outcome is copied out as soon as handle returns, so an answer has to arrive during that
  // call to be counted. The service commands here reply or throw before they return.
  Outcome call(const std::string& message_body, const char* url = kRemote) {
    auto outcome = std::make_shared<Outcome>();
    struct Release {
      std::shared_ptr<Outcome> o;
      ~Release() { o->reply_released = true; }
    };
    auto release = std::make_shared<Release>(Release{outcome});
    bridge_->handle(
        shell::AppHandle(nullptr), shell::BridgeMessage{"main", "main", url, message_body},
        [outcome, release](std::string envelope) {
          ++outcome->answers;
          outcome->envelope = nlohmann::json::parse(envelope);
          const auto& e = outcome->envelope;
          // The presence of "ok" decides, not its value, so a null result still counts as success.
          // An envelope with neither member makes at() throw.
          outcome->result = e.contains("ok") ? shell::BridgeResult(e.at("ok"))
                                             : shell::BridgeResult(std::unexpected(e.at("err")));
        });
    release.reset();
    return *outcome;
  }

  // A dropped call, a success and an error that is no string give the placeholder, so a comparison
  // fails with readable text instead of reading an empty optional.
  static std::string rejection_text(const Outcome& o) {
    if (!o.result || o.result->has_value() || !o.result->error().is_string()) {
      return "<no rejection>";
    }
    return o.result->error().get<std::string>();
  }

  std::optional<Bridge> bridge_;
  std::vector<std::string> lines_;
  shell::CommandCaller last_caller_;
};

TEST_F(BridgeTest, WrongKeyIsDroppedWithOneLineNamingNeitherKey) {
  const Outcome o = call(body(kWrongKey, "plugin:echo|say"));
  EXPECT_EQ(o.answers, 0);
  EXPECT_TRUE(o.reply_released);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find("key did not match"), std::string::npos);
  // Eight characters are enough to catch a key printed in shortened form as well as in full.
  EXPECT_EQ(lines_[0].find(kKey.substr(0, 8)), std::string::npos);
  EXPECT_EQ(lines_[0].find(kWrongKey.substr(0, 8)), std::string::npos);
  // A key that is a prefix of the right one is wrong too.
  EXPECT_EQ(call(body(kKey.substr(0, 63), "hello"), kLocal).answers, 0);
  // The lines were not cleared in between, so the second dropped call brings the total to two.
  // With the full key the same local call would have been answered.
  EXPECT_EQ(lines_.size(), 2u);
}

TEST_F(BridgeTest, UnreadableMessagesAreDroppedWithALine) {
  // Depth and size are tested with otherwise well-formed messages under the right key: 200 nested
  // arrays, and an argument of 2 << 20 = 2097152 characters.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::string huge = body(kKey, "hello", "{\"x\":\"" + std::string(2 << 20, 'x') + "\"}");
  const std::string cases[] = {
      "",
      "not json",
      "[1,2]",
      "\"text\"",
      R"({"cmd":"hello"})",
      R"({"key":7,"cmd":"hello"})",
      R"({"key":")" + kKey + R"(","cmd":"hello","args":)" + deep + "}",
      huge,
  };
  for (const auto& c : cases) {
    // Cleared for each case, so the count below belongs to that message alone.
    lines_.clear();
    const Outcome o = call(c, kLocal);
    EXPECT_EQ(o.answers, 0) << c.substr(0, 40);
    EXPECT_TRUE(o.reply_released);
    EXPECT_EQ(lines_.size(), 1u) << c.substr(0, 40);
  }
}

TEST_F(BridgeTest, InvalidCallsWithTheRightKeyAreAnswered) {
  // An object left open after its key; each case adds its own members and the closing brace.
  const std::string k = R"({"key":")" + kKey + R"(")";
  // The ids tried are negative, fractional, a string and 9007199254740992, which is 2^53, one
  // above the largest integer JavaScript counts as safe.
  const std::string cases[] = {
      k + "}",
      k + R"(,"cmd":5})",
      k + R"(,"cmd":"hello","args":[1]})",
      k + R"(,"cmd":"hello","options":"x"})",
      k + R"(,"cmd":"hello","id":-1})",
      k + R"(,"cmd":"hello","id":1.5})",
      k + R"(,"cmd":"hello","id":"7"})",
      k + R"(,"cmd":"hello","id":9007199254740992})",
  };
  for (const auto& c : cases) {
    const Outcome o = call(c, kLocal);
    EXPECT_EQ(o.answers, 1) << c;
    EXPECT_TRUE(rejection_text(o).starts_with("invalid bridge call")) << c;
  }
  // A sender with the right key learns of the mistake from the answer, so nothing is logged.
  EXPECT_TRUE(lines_.empty());
}

// Where the transport matches answers to calls by id, every answer carries its call's id, and an
// invalid call is still answered under the id it gave.
TEST_F(BridgeTest, AnswersCarryTheCallsId) {
  const std::string k = R"({"key":")" + kKey + R"(")";
  struct Case {
    std::string body;
    nlohmann::json envelope;
  };
  // The calls come from the remote page, where "hello" is refused by the grant table. The second
  // id is 2^53 - 1, the largest accepted, and must come back exact; the last case has no id, so
  // its envelope must have no such member.
  const Case cases[] = {
      {k + R"(,"cmd":"hello","id":7})", {{"id", 7}, {"err", "Command hello not allowed by ACL"}}},
      {k + R"(,"cmd":"hello","id":9007199254740991,"args":{}})",
       {{"id", 9007199254740991u}, {"err", "Command hello not allowed by ACL"}}},
      {k + R"(,"cmd":"hello","id":3,"args":[]})",
       {{"id", 3}, {"err", "invalid bridge call: args must be an object"}}},
      {k + R"(,"cmd":"hello"})", {{"err", "Command hello not allowed by ACL"}}},
  };
  for (const auto& c : cases) {
    const Outcome o = call(c.body);
    EXPECT_EQ(o.answers, 1) << c.body;
    EXPECT_EQ(o.envelope, c.envelope) << c.body;
  }
}

TEST_F(BridgeTest, ShippedTableRefusesWithTheNotAllowedText) {
  struct Case {
    const char* cmd;
    const char* url;
    const char* text;
  };
  // An unknown plugin gets the same text as a registered one, so the refusal does not tell a page
  // what exists. The last two rows differ by page alone: the remote one is stopped at the grant
  // check, the local one passes it and finds no such command.
  const Case cases[] = {
      {"plugin:opener|open_url", kRemote, "Command plugin:opener|open_url not allowed by ACL"},
      {"plugin:opener|open_url", kLocal, "Command plugin:opener|open_url not allowed by ACL"},
      {"plugin:echo|say", kLocal, "Command plugin:echo|say not allowed by ACL"},
      {"plugin:nosuch|x", kRemote, "Command plugin:nosuch|x not allowed by ACL"},
      {"hello", kRemote, "Command hello not allowed by ACL"},
      {"hello", kLocal, "Command hello not found"},
  };
  for (const auto& c : cases) {
    const Outcome o = call(body(kKey, c.cmd), c.url);
    EXPECT_EQ(o.answers, 1) << c.cmd;
    EXPECT_EQ(rejection_text(o), c.text) << c.cmd << " from " << c.url;
  }
  EXPECT_TRUE(lines_.empty());
}

TEST_F(BridgeTest, GrantedCallsReachTheServices) {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  // The last two names have a grant but nothing behind them: echo has no command "nothing" and no
  // service is called "ghost". Their errors therefore come from the lookup after the grant check.
  for (const char* name : {"plugin:echo|say", "plugin:echo|twice", "plugin:echo|throws",
                           "plugin:echo|nothing", "plugin:ghost|x"}) {
    allowed[name] = {CommandGrant{RemoteOrigin{"https://tv.example.com/*"}, {"main"}, {}, {}}};
  }
  make_bridge(GrantTable(std::move(allowed), {}, {}, false));

  const Outcome said = call(body(kKey, "plugin:echo|say", R"({"n":1})"));
  ASSERT_TRUE(said.result && said.result->has_value());
  // The first star opens the optional, the second the expected inside it.
  EXPECT_EQ(**said.result, (nlohmann::json{{"heard", {{"n", 1}}}}));
  EXPECT_EQ(last_caller_.document_url, kRemote);
  EXPECT_EQ(last_caller_.window_label, "main");

  const Outcome twice = call(body(kKey, "plugin:echo|twice"));
  EXPECT_EQ(twice.answers, 1);
  // The first reply's value stands; the later 2 is discarded.
  EXPECT_EQ(**twice.result, 1);

  // The error text names the command without its plugin prefix and carries the exception's
  // message.
  EXPECT_EQ(rejection_text(call(body(kKey, "plugin:echo|throws"))), "Command throws failed: boom");
  EXPECT_EQ(rejection_text(call(body(kKey, "plugin:echo|nothing"))), "Command nothing not found");
  EXPECT_EQ(rejection_text(call(body(kKey, "plugin:ghost|x"))), "plugin ghost not found");
  // Granted for remote pages only.
  EXPECT_EQ(rejection_text(call(body(kKey, "plugin:echo|say"), kLocal)),
            "Command plugin:echo|say not allowed by ACL");
}

TEST_F(BridgeTest, ChannelFetchPassesTheGateFromAnyPage) {
  // The shipped table from SetUp is still in place, so the fetches below succeed without a grant
  // made by this test.
  const auto id = bridge_->channels().open();
  ASSERT_TRUE(bridge_->channels().push(id, "first"));
  ASSERT_TRUE(bridge_->channels().push(id, {{"n", 2}}));
  const std::string fetch =
      body(kKey, kFetchChannelCommand, R"({"id":)" + std::to_string(id) + "}");

  const Outcome remote = call(fetch, kRemote);
  ASSERT_TRUE(remote.result && remote.result->has_value());
  // One fetch takes everything waiting, in the order it was pushed, as a single array.
  EXPECT_EQ(**remote.result, (nlohmann::json{"first", {{"n", 2}}}));
  const Outcome local = call(fetch, kLocal);
  ASSERT_TRUE(local.result && local.result->has_value());
  // An open channel with nothing left gives an empty array, not an error.
  EXPECT_EQ(**local.result, nlohmann::json::array());  // already taken

  EXPECT_EQ(rejection_text(call(body(kKey, kFetchChannelCommand, R"({"id":999})"))),
            "channel 999 not found");
  // These differ from 999 above, a well-formed id with no channel behind it. The last one,
  // 99999999999, is more than 32 bits can hold.
  for (const char* args :
       {"{}", R"({"id":-1})", R"({"id":"1"})", R"({"id":1.5})", R"({"id":99999999999})"}) {
    EXPECT_EQ(rejection_text(call(body(kKey, kFetchChannelCommand, args))), "invalid channel id")
        << args;
  }
  // The fetch that worked before now fails, because closing removes the channel and does not just
  // empty it.
  bridge_->channels().close(id);
  EXPECT_EQ(rejection_text(call(fetch)), "channel " + std::to_string(id) + " not found");
}

}  // namespace
}  // namespace zarvo::access
