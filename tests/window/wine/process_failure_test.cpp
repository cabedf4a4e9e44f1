// The Windows client's answer to the web engine's processes failing, under Wine: the real mirv.exe
// and loader on the stand-in runtime, which fails a process of the kind a case asks for as the
// runtime would, and records what the host then does. Each case starts its own client, since the
// client counts the failures it has met.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "support/files.h"
#include "support/wait.h"
#include "support/wine_client.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr auto kWait = 60s;
constexpr std::string_view kRemote = "https://" SERVICE_HOST "/";
const std::string kLive = std::string(kRemote) + "live/7";
// The SDK's values, as the commands and records carry them.
constexpr int kBrowserExited = 0;
constexpr int kRenderExited = 1;
constexpr int kUnresponsive = 2;
constexpr int kFrameRenderExited = 3;
constexpr int kUtilityExited = 4;
constexpr int kSandboxHelperExited = 5;
constexpr int kGpuExited = 6;
constexpr int kPpapiPluginExited = 7;
constexpr int kPpapiBrokerExited = 8;
constexpr int kUnknownExited = 9;
constexpr int kF5 = 0x74;
constexpr int kR = 'R';
constexpr long long kGraceMs = 10000;
constexpr std::string_view kEngineFailed =
    "페이지를 표시하는 엔진이 거듭 멈췄습니다. F5 키를 누르면 다시 시도합니다.";

using Records = std::vector<json>;

bool is(const json& r, std::string_view event) {
  return r.is_object() && r.value("event", "") == event;
}

// The records of one event from `from` on.
Records of(const Records& all, std::string_view event, std::size_t from = 0,
           std::size_t to = std::string::npos) {
  Records out;
  for (std::size_t i = from; i < std::min(to, all.size()); ++i) {
    if (is(all[i], event)) {
      out.push_back(all[i]);
    }
  }
  return out;
}

// Where the first record of the event is from `from` on; npos if none.
std::size_t index_of(const Records& all, std::string_view event, std::size_t from = 0) {
  for (std::size_t i = from; i < all.size(); ++i) {
    if (is(all[i], event)) {
      return i;
    }
  }
  return std::string::npos;
}

// What the host set up a view with: the environment, every setting, colours, filters and the
// scripts, in the order they came.
json setup_of(const Records& all, std::size_t from, std::size_t to) {
  json setup = json::array();
  for (const char* event :
       {"environment", "setting", "colorScheme", "background", "filter", "script"}) {
    for (const auto& r : of(all, event, from, to)) {
      setup.push_back(r);
    }
  }
  return setup;
}

// Standard error carries nothing but the update check's line, which fails with no service.
std::string other_lines(const std::string& err) {
  std::string out;
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    end = end == std::string::npos ? err.size() : end;
    const std::string line = err.substr(start, end - start);
    if (!line.empty() && !line.starts_with("[ZARVO TV] 업데이트를 확인하지 못했습니다: ")) {
      out += line + "\n";
    }
    start = end + 1;
  }
  return out;
}

class ProcessFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path app = env_path("ZARVO_WIN_APP");
    ASSERT_FALSE(env_path("WINEPREFIX").empty() || app.empty())
        << "WINEPREFIX and ZARVO_WIN_APP are needed";
    client_ = std::make_unique<WineClient>(
        WineClient::Options{.program = app / "mirv.exe",
                            .arguments = {},
                            .runtime_folder = env_path("ZARVO_WIN_BIN") / "webview2-runtime",
                            .work_folder = work_.path() / "client",
                            .environment = {}});
    const auto first = client_->wait_for(event_is("navigate"), kWait);
    ASSERT_TRUE(first) << "no navigation; " << client_->stderr_text();
    first_navigation_ = first->line;
  }

  void TearDown() override {
    EXPECT_EQ(other_lines(client_->stderr_text()), "") << "new text on standard error";
  }

  const WineClient& client() const { return *client_; }
  std::size_t mark() const { return client_->records().size(); }

  // The page goes to another address of the service, which the host then knows it shows.
  void page_goes_live() {
    const std::size_t from = mark();
    client().send({{"do", "navigate"}, {"uri", kLive}});
    ASSERT_TRUE(
        client().wait_for(event_is("raise", {{"name", "NavigationCompleted"}}), kWait, from));
  }

  // Runs the commands, then waits until the stand-in has run one more after them: whatever the
  // host did right away in its handlers is recorded by then. Where that ends.
  std::size_t run(const std::vector<json>& commands) {
    const std::size_t from = mark();
    std::vector<json> all = commands;
    all.push_back({{"do", "fullscreen"}, {"on", false}});
    client().send_all(all);
    const auto done = client().wait_for(event_is("fullscreenUnchanged"), kWait, from);
    EXPECT_TRUE(done) << client().log_path();
    return done ? done->line : from;
  }

  std::size_t first_navigation_ = 0;

 private:
  TempDir work_{"zarvo-failure"};
  std::unique_ptr<WineClient> client_;
};

// The browser process ends, before or after the view hears of it: the view is made again in the
// same window with the same environment, every setting and the scripts, once the old process has
// let go, and goes back to the address it showed; nothing touches the dead view meanwhile.
TEST_F(ProcessFailureTest, ABrowserExitMakesTheViewAgainOnTheSameAddress) {
  for (const bool exited_first : {false, true}) {
    SCOPED_TRACE(exited_first ? "exit raised first" : "failure raised first");
    page_goes_live();
    const std::size_t from = mark();
    client().send(
        {{"do", "processFailed"}, {"kind", kBrowserExited}, {"exitedFirst", exited_first}});
    const auto again = client().wait_for(event_is("navigate"), kWait, from);
    ASSERT_TRUE(again) << client().log_path();
    EXPECT_EQ(again->value["uri"], kLive);
    EXPECT_EQ(again->value["pendingScripts"], 0) << "navigated before the scripts were in";

    const Records all = client().records();
    const std::size_t failed = index_of(all, "browserFailed", from);
    const std::size_t exited = index_of(all, "browserProcessExited", from);
    const std::size_t environment = index_of(all, "environment", from);
    ASSERT_NE(environment, std::string::npos) << "no new environment";
    EXPECT_LT(exited, environment) << "a new browser started before the old one let go";
    EXPECT_NE(index_of(all, "controller", environment), std::string::npos);
    EXPECT_EQ(setup_of(all, environment, again->line), setup_of(all, 0, first_navigation_));
    // The window may have asked the view for the focus as the browser's window went, before the
    // host could know; once it knows, nothing calls on the dead view.
    const std::size_t told = index_of(all, "processFailed", from);
    EXPECT_EQ(json(of(all, "afterClose", told)), json::array()) << "a call on the dead view";
    EXPECT_TRUE(of(all, "afterBrowserExit", from).empty()) << "a call on the dead environment";
    // The new view fills the window like the old one.
    const Records bounds = of(all, "bounds", environment);
    ASSERT_FALSE(bounds.empty());
    EXPECT_EQ(bounds.front()["width"], of(all, "bounds").front()["width"]);
    std::cout << "browser exit to navigation: "
              << again->value.value("tick", 0ull) - all[failed].value("tick", 0ull) << " ms\n";
  }
}

// The main frame's renderer exited: Reload, and the gone document's bridge answer is not
// delivered. A frame's renderer and the runtime's helpers: nothing, and the page goes on.
TEST_F(ProcessFailureTest, EachKindIsAnsweredByItsOwnRecovery) {
  const Records scripts = of(client().records(), "script");
  ASSERT_FALSE(scripts.empty());
  std::smatch key;
  const std::string bridge = scripts.at(0)["source"];
  ASSERT_TRUE(std::regex_search(bridge, key, std::regex("var key = '([0-9a-f]{64})'")));
  struct Case {
    int kind;
    bool reloads;
  };
  const Case cases[] = {
      {kFrameRenderExited, false}, {kUtilityExited, false},     {kSandboxHelperExited, false},
      {kGpuExited, false},         {kPpapiPluginExited, false}, {kPpapiBrokerExited, false},
      {kUnknownExited, false},     {kRenderExited, true},
  };
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    const std::string call =
        R"({"key":")" + key.str(1) +
        R"(","cmd":"plugin:opener|open_url","args":{"url":"https://a.test/"},)" +
        R"("options":{},"id":)" + std::to_string(++id) + "}";
    const std::size_t from = mark();
    const std::size_t to = run({{{"do", "message"}, {"source", kRemote}, {"string", call}},
                                {{"do", "processFailed"}, {"kind", c.kind}}});
    const Records all = client().records();
    EXPECT_EQ(of(all, "reload", from, to).size(), c.reloads ? 1u : 0u);
    for (const char* other : {"navigate", "navigateToString", "environment", "controller"}) {
      EXPECT_TRUE(of(all, other, from, to).empty()) << other;
    }
    if (c.reloads) {
      EXPECT_TRUE(of(all, "posted", from).empty()) << "an answer reached the document that went";
    } else {
      EXPECT_TRUE(client().wait_for(event_is("posted"), kWait, from)) << "the page lost its answer";
    }
  }
}

// A renderer that stops answering is reported again and again while it lasts: it is reloaded on
// the first report once the grace period has passed, and not at all if it answers before.
TEST_F(ProcessFailureTest, AStuckRendererIsReloadedOnlyAfterTheGracePeriod) {
  struct Case {
    int stuck_ms;
    bool reloads;
  };
  // One client serves both: the short one comes first and ends a whole grace period before the
  // long one, so that the runtime's silence tells that it answered.
  const Case cases[] = {{6000, false}, {25000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("stuck for " + std::to_string(c.stuck_ms) + " ms");
    const std::size_t from = mark();
    client().send({{"do", "processFailed"}, {"kind", kUnresponsive}, {"ms", c.stuck_ms}});
    const auto over = client().wait_for(event_is("responsive"), kWait, from);
    ASSERT_TRUE(over) << client().log_path();
    EXPECT_EQ(over->value["cause"], c.reloads ? "navigation" : "answered");
    const Records all = client().records();
    const Records reloads = of(all, "reload", from, over->line);
    ASSERT_EQ(reloads.size(), c.reloads ? 1u : 0u);
    if (c.reloads) {
      const std::size_t reload = index_of(all, "reload", from);
      const Records reports = of(all, "unresponsive", from, reload);
      ASSERT_FALSE(reports.empty());
      EXPECT_GE(reports.back()["hungMs"].get<long long>(), kGraceMs) << "reloaded too early";
      for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
        EXPECT_LT(reports[i]["hungMs"].get<long long>(), kGraceMs) << "a report was let pass";
      }
    } else {
      // Let the runtime's silence last a grace period before the next case.
      std::this_thread::sleep_for(std::chrono::milliseconds(kGraceMs + 1000));
    }
  }
}

// The third death within a minute gives the client's own dark error page with the address in
// place of another reload; F5 and Ctrl+R on it are the host's and try the address again, while
// on the service's pages they stay the runtime's.
TEST_F(ProcessFailureTest, RepeatedDeathsGiveTheErrorPageAndTheReloadKeysTryAgain) {
  page_goes_live();
  const std::size_t own = mark();
  const std::size_t own_end = run({{{"do", "key"}, {"key", kF5}}});
  const Records keys = of(client().records(), "key", own, own_end);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0]["handled"], false) << "the page's own F5 was taken";
  EXPECT_EQ(of(client().records(), "runtimeReload", own, own_end).size(), 1u);
  ASSERT_TRUE(
      client().wait_for(event_is("raise", {{"name", "NavigationCompleted"}}), kWait, own_end));

  for (int death = 1; death <= 2; ++death) {
    const std::size_t from = mark();
    const std::size_t to = run({{{"do", "processFailed"}, {"kind", kRenderExited}}});
    EXPECT_EQ(of(client().records(), "reload", from, to).size(), 1u) << "death " << death;
  }
  struct Key {
    int key;
    bool ctrl;
  };
  for (const Key& k : {Key{kF5, false}, Key{kR, true}}) {
    SCOPED_TRACE(k.ctrl ? "Ctrl+R" : "F5");
    const std::size_t from = mark();
    const std::size_t to = run({{{"do", "processFailed"}, {"kind", kRenderExited}}});
    const Records all = client().records();
    EXPECT_TRUE(of(all, "reload", from, to).empty()) << "reloaded once more";
    const Records pages = of(all, "navigateToString", from, to);
    ASSERT_EQ(pages.size(), 1u) << client().log_path();
    const std::string html = pages[0]["html"];
    EXPECT_NE(html.find(kEngineFailed), std::string::npos) << html;
    EXPECT_NE(html.find(kLive), std::string::npos) << html;
    EXPECT_NE(html.find("#0a0a0f"), std::string::npos) << html;
    ASSERT_TRUE(client().wait_for(event_is("raise", {{"name", "NavigationCompleted"}}), kWait, to));

    const std::size_t pressed = mark();
    client().send({{"do", "key"}, {"key", k.key}, {"ctrl", k.ctrl}});
    const auto retry = client().wait_for(event_is("navigate"), kWait, pressed);
    ASSERT_TRUE(retry) << client().log_path();
    EXPECT_EQ(retry->value["uri"], kLive);
    const Records after = client().records();
    EXPECT_EQ(of(after, "key", pressed).at(0)["handled"], true);
    EXPECT_TRUE(of(after, "runtimeReload", pressed).empty()) << "the error page was reloaded";
    ASSERT_TRUE(client().wait_for(event_is("raise", {{"name", "NavigationCompleted"}}), kWait,
                                  retry->line));
  }
}

// When it is the browser process that keeps ending, the view made again opens on the error page,
// and F5 on it tries the address.
TEST_F(ProcessFailureTest, RepeatedBrowserExitsGiveTheErrorPageInANewView) {
  page_goes_live();
  for (int death = 1; death <= 2; ++death) {
    const std::size_t from = mark();
    client().send({{"do", "processFailed"}, {"kind", kBrowserExited}});
    const auto again = client().wait_for(event_is("navigate"), kWait, from);
    ASSERT_TRUE(again) << "death " << death << ": " << client().log_path();
    EXPECT_EQ(again->value["uri"], kLive);
    ASSERT_TRUE(client().wait_for(event_is("raise", {{"name", "NavigationCompleted"}}), kWait,
                                  again->line));
  }
  const std::size_t from = mark();
  client().send({{"do", "processFailed"}, {"kind", kBrowserExited}});
  const auto page = client().wait_for(event_is("navigateToString"), kWait, from);
  ASSERT_TRUE(page) << client().log_path();
  const Records all = client().records();
  EXPECT_NE(index_of(all, "environment", from), std::string::npos);
  EXPECT_LT(index_of(all, "environment", from), page->line);
  EXPECT_TRUE(of(all, "navigate", from, page->line).empty()) << "tried the address a fourth time";
  EXPECT_NE(page->value["html"].get<std::string>().find(kLive), std::string::npos);
  ASSERT_TRUE(
      client().wait_for(event_is("raise", {{"name", "NavigationCompleted"}}), kWait, page->line));

  const std::size_t pressed = mark();
  client().send({{"do", "key"}, {"key", kF5}});
  const auto retry = client().wait_for(event_is("navigate"), kWait, pressed);
  ASSERT_TRUE(retry) << client().log_path();
  EXPECT_EQ(retry->value["uri"], kLive);
}

}  // namespace
}  // namespace zarvo::testing
