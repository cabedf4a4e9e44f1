// Pages that misuse the bridge on purpose: malformed posts, huge and deep arguments, calls with a
// wrong key in a loop. Each call is answered or dropped as designed and the window stays usable.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "app/error_line.h"
#include "page_host.h"
#include "shell/platform.h"

namespace zarvo::access::testing {
namespace {

const std::string kRefusal = "Command plugin:opener|open_url not allowed by ACL";

// Collects the bridge's diagnostic lines while it lives.
class Diagnostics {
 public:
  explicit Diagnostics(PageHost& host) : host_(host) {
    host.set_diagnostics([this](std::string_view line) {
      const std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  ~Diagnostics() { host_.set_diagnostics(app::write_bridge_line); }
  Diagnostics(const Diagnostics&) = delete;
  Diagnostics& operator=(const Diagnostics&) = delete;
  std::vector<std::string> take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  PageHost& host_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Posts one raw message (a script expression) and reports the transport's answer, or "pending"
// when none came within 10 seconds (a 10 MiB message takes a while under the sanitizers).
std::string post(PageHost& host, const std::string& expression) {
  return host.call("const answer = " + raw_post(expression) +
                       ";\n"
                       "return await Promise.race([answer.then(String, e => 'threw ' + e),\n"
                       "  new Promise(r => setTimeout(() => r('pending'), 10000))]);",
                   30000);
}

// What the page's bridge makes of an invoke: "resolved", "rejected:<text>" or "pending" when the
// promise has not settled after a second.
std::string invoke(PageHost& host, const std::string& args_expression) {
  return host.call(
      "let state = 'pending';\n"
      "window.__zarvoBridge.invoke('plugin:opener|open_url', " +
      args_expression +
      ").then(() => { state = 'resolved'; }, e => { state = 'rejected:' + e; });\n"
      "await new Promise(r => setTimeout(r, 1000));\n"
      "return state;");
}

class HostilePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.set_recording(false);
    ASSERT_TRUE(host_.load(remote_origin() + "/page"));
  }

  PageHost host_;
};

TEST_F(HostilePageTest, MalformedPostsAreDroppedOrRefused) {
  Diagnostics diagnostics(host_);
  const std::string key = host_.handle().bridge_key();
  const std::string dropped = R"({"dropped":true})";
  struct Case {
    const char* what;
    std::string expression;
    std::string answer;
  } cases[] = {
      {"not JSON", "'{key: nope'", dropped},
      {"JSON but no object", "'[1, 2, 3]'", dropped},
      {"a number instead of text", "5", dropped},
      {"an object instead of text", "({cmd: 'plugin:opener|open_url'})", dropped},
      {"null", "null", dropped},
      {"no key", R"('{"cmd": "plugin:opener|open_url"}')", dropped},
      {"a key that is no text", R"('{"key": 7, "cmd": "x"}')", dropped},
      {"no command", "'{\"key\": \"" + key + "\"}'",
       R"({"err":"invalid bridge call: the command name must be a text"})"},
      {"a command that is no text", "'{\"key\": \"" + key + "\", \"cmd\": [1]}'",
       R"({"err":"invalid bridge call: the command name must be a text"})"},
      {"arguments that are text", "'{\"key\": \"" + key + "\", \"cmd\": \"x\", \"args\": \"a\"}'",
       R"({"err":"invalid bridge call: args must be an object"})"},
      {"nesting 100,000 deep", "'['.repeat(100000) + ']'.repeat(100000)", dropped},
      {"10 MiB of text", "'\"' + 'x'.repeat(10 << 20) + '\"'", dropped},
  };
  std::size_t dropped_count = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(post(host_, c.expression), c.answer) << c.what;
    dropped_count += c.answer == dropped ? 1 : 0;
  }
  const auto lines = diagnostics.take();
  EXPECT_EQ(lines.size(), dropped_count);
  for (const auto& line : lines) {
    EXPECT_TRUE(line.starts_with("page bridge: a message was dropped: ")) << line;
    EXPECT_EQ(line.find(key), std::string::npos);
  }
  EXPECT_EQ(invoke(host_, "{url: 'https://example.com/'}"), "rejected:" + kRefusal);
  EXPECT_EQ(host_.open_url_calls(), 0);
}

TEST_F(HostilePageTest, HugeOrDeepArgumentsAreDroppedAndSmallerOnesRefused) {
  Diagnostics diagnostics(host_);
  const std::string nest = "(n) => { let v = {}; for (let i = 0; i < n; i++) v = {v}; return v; }";
  struct Case {
    const char* what;
    std::string args;
    std::string state;
  } cases[] = {
      {"10 MiB argument", "{url: 'x'.repeat(10 << 20)}", "pending"},
      {"just under the size limit", "{url: 'x'.repeat(1000000)}", "rejected:" + kRefusal},
      {"1,000 levels deep", "(" + nest + ")(1000)", "pending"},
      {"60 levels deep", "(" + nest + ")(60)", "rejected:" + kRefusal},
  };
  std::size_t pending = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(invoke(host_, c.args), c.state) << c.what;
    pending += c.state == "pending" ? 1 : 0;
  }
  EXPECT_EQ(diagnostics.take().size(), pending);
  EXPECT_EQ(host_.open_url_calls(), 0);
}

// The longest time the main loop went without running a short periodic callback.
class LoopGapMeter {
 public:
  LoopGapMeter() : last_(Clock::now()) { source_ = g_timeout_add(2, &LoopGapMeter::tick, this); }
  ~LoopGapMeter() { g_source_remove(source_); }
  std::chrono::milliseconds longest() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest_);
  }

 private:
  using Clock = std::chrono::steady_clock;
  static gboolean tick(gpointer self) {
    auto* meter = static_cast<LoopGapMeter*>(self);
    const auto now = Clock::now();
    meter->longest_ = std::max(meter->longest_, now - meter->last_);
    meter->last_ = now;
    return G_SOURCE_CONTINUE;
  }
  guint source_ = 0;
  Clock::time_point last_;
  Clock::duration longest_{};
};

TEST_F(HostilePageTest, NonTextPostsAreDroppedWithoutBeingConverted) {
  Diagnostics diagnostics(host_);
  // 200,000 numbers: as JSON, some 1.5 MB built on the main thread before the size limit could
  // refuse it. Unconverted, the message is dropped as what it is, not as an oversized text.
  LoopGapMeter meter;
  const std::string answer = host_.call(R"(
    const numbers = Array.from({length: 200000}, (_, i) => i * 1.5);
    const answer = )" + raw_post("{numbers}") +
                                            R"(;
    return await Promise.race([answer.then(String, e => 'threw ' + e),
      new Promise(r => setTimeout(() => r('pending'), 30000))]);)",
                                        60000);
  EXPECT_EQ(answer, R"({"dropped":true})");
  EXPECT_EQ(diagnostics.take(),
            std::vector<std::string>{"page bridge: a message was dropped: the message is not a "
                                     "JSON object"});
  EXPECT_EQ(host_.open_url_calls(), 0);
  // Measured, not asserted: how long the main loop was held while the page built and posted it.
  std::cout << "longest main-loop gap around a 200,000-number post: " << meter.longest().count()
            << " ms\n";
  EXPECT_EQ(host_.call("return 'still here';", 5000), "still here");
}

// The probe: a frame of another origin posts millions of numbers to the native channels. None
// exists in its page world, and the relay serves the top document alone, so nothing of it reaches
// this process.
TEST_F(HostilePageTest, AFrameOfAnotherOriginReachesNoNativeChannel) {
  Diagnostics diagnostics(host_);
  LoopGapMeter meter;
  const std::string answer = host_.call(R"(
    const frame = document.createElement('iframe');
    frame.sandbox = 'allow-scripts';
    frame.srcdoc = `<script>
      const numbers = Array.from({length: 2000000}, (_, i) => i * 1.5);
      const handlers = window.webkit && window.webkit.messageHandlers;
      const reached = [];
      for (const name of ['zarvo', 'zarvoPlayback', 'zarvoFrames']) {
        try { handlers[name].postMessage({numbers}); reached.push(name); } catch (e) {}
      }
      dispatchEvent(new CustomEvent('zarvo-bridge-call', {detail: {numbers}}));
      parent.postMessage(reached.join(' ') || 'none', '*');
    <\/script>`;
    const reply = new Promise(r => addEventListener('message', e => r(e.data), {once: true}));
    document.body.append(frame);
    return await reply;)",
                                        60000);
  EXPECT_EQ(answer, "none");
  EXPECT_EQ(host_.call("return 'still here';", 5000), "still here");
  EXPECT_EQ(diagnostics.take(), std::vector<std::string>{});
  std::cout << "longest main-loop gap around a frame's 2,000,000-number posts: "
            << meter.longest().count() << " ms\n";
}

// The view's address moves on as soon as the shell starts a load, while the document before it is
// still there and may still call: a call is judged by the document that made it.
TEST_F(HostilePageTest, ACallIsJudgedByTheDocumentThatMadeItNotByTheViewsAddress) {
  const std::string local_page = std::string(shell::platform::local_origin()) + "/index.html";
  const std::string slow_page = remote_origin() + "/slow";
  ASSERT_TRUE(host_.load(local_page));
  webkit_web_view_load_uri(host_.view(), slow_page.c_str());
  ASSERT_STREQ(webkit_web_view_get_uri(host_.view()), slow_page.c_str());
  EXPECT_EQ(host_.call(R"(
    try { await window.__zarvoBridge.invoke('hello'); return 'resolved'; }
    catch (e) { return location.href + ': ' + e; })"),
            local_page + ": Command hello not found");
  run_until([&] { return !webkit_web_view_is_loading(host_.view()); });
}

TEST(HostileKeyTest, WrongKeyCallsInALoopNeverSettleAndNeverReachAService) {
  PageHost host(std::string(64, '1'));
  host.set_recording(false);
  ASSERT_TRUE(host.load(remote_origin() + "/page"));
  Diagnostics diagnostics(host);
  const std::string states = host.call(R"(
    const states = new Array(2000).fill('pending');
    for (let i = 0; i < 2000; i++) {
      window.__zarvoBridge.invoke('plugin:opener|open_url', {url: 'https://example.com/' + i})
          .then(() => { states[i] = 'resolved'; }, () => { states[i] = 'rejected'; });
    }
    await new Promise(r => setTimeout(r, 3000));
    return states.filter(s => s === 'pending').length;)",
                                       60000);
  EXPECT_EQ(states, "2000");
  const auto lines = diagnostics.take();
  ASSERT_EQ(lines.size(), 2000u);
  for (const auto& line : lines) {
    EXPECT_EQ(line, "page bridge: a call was dropped: its bridge key did not match");
  }
  EXPECT_EQ(host.open_url_calls(), 0);
  EXPECT_EQ(host.call("return 'still here';", 5000), "still here");
}

}  // namespace
}  // namespace zarvo::access::testing
