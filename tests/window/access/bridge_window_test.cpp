/*
 * Drives the page's bridge, window.__zarvoBridge, inside real web views and checks both ends: what
 * the script gets back and which commands the native side recorded. The parameterised cases run on
 * a remote and a local page, over two hosts that are created once and shared, so each case reloads
 * its page and clears the record before it starts. Cases that send without awaiting an answer end
 * with a flush call, which lets earlier messages arrive before the record is read. Two further
 * tests use hosts of their own, for a wrong key and for a burst of calls.
 */
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "page_host.h"
#include "shell/platform.h"
#include "support/processes.h"

namespace zarvo::access::testing {
namespace {

using zarvo::testing::resident_kib;

const std::string kLocalPage = std::string(shell::platform::local_origin()) + "/index.html";
const std::string kOpenUrlRefusal = "Command plugin:opener|open_url not allowed by ACL";

// Settles an invoke in the page and reports "resolved:<json>" or "rejected:<reason>".
std::string settle(const std::string& invoke) {
  // Builds the body of a script for host->call(), turning either outcome into text that one
  // EXPECT_EQ can compare. A reason that is not a string gets "non-text " in front, so a rejection
  // with an Error object cannot pass for the expected message.
  return "try { const v = await " + invoke +
         "; return 'resolved:' + JSON.stringify(v); }"
         " catch (e) { return 'rejected:' + (typeof e === 'string' ? e : 'non-text ' + e); }";
}

// Waits for every earlier message of the page to reach the native side.
const std::string kFlush = "await window.__zarvoBridge.invoke('flush').catch(() => {});";

// Counts the GTK message dialogs that are visible now, so a test can show that alert() or
// confirm() opened none. Dialogs that exist but are hidden do not count.
int message_dialogs_on_screen() {
  int count = 0;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      ++count;
    }
  }
  // Frees the list alone; the windows in it belong to GTK and must not be released here.
  g_list_free(toplevels);
  return count;
}

// A stand-in with the shape of the Windows web view's message channel: chrome.webview with
// postMessage(text) and "message" events whose data is the answer envelope as the bridge made it.
// Underneath it goes through the shell's relay, so calls still reach the real bridge.
const std::string kWindowsChannel = R"(
(function () {
  var listeners = [];
  window.__windowsChannelPosts = 0;
  addEventListener('zarvo-bridge-answer', function (answer) {
    var event = {data: answer.detail};
    listeners.forEach(function (listener) { listener(event); });
  });
  window.chrome = {webview: {
    postMessage: function (message) {
      window.__windowsChannelPosts++;
      // The bridge's envelope names the call itself, as the Windows host posts it.
      dispatchEvent(new CustomEvent('zarvo-bridge-call', {detail: message}));
    },
    addEventListener: function (type, listener) {
      if (type === 'message') listeners.push(listener);
    },
    removeEventListener: function () {}
  }};
})();
)";

// Each case runs on a remote and a local page, through this engine's channel and through the
// Windows-shaped one.
class BridgePageTest : public ::testing::TestWithParam<const char*> {
 protected:
  // Both hosts live for the whole suite, so the cases do not each pay for a new web view. What a
  // case leaves behind in a host is still there for the next one unless SetUp clears it.
  static void SetUpTestSuite() {
    webkit_host_ = new PageHost();
    windows_host_ = new PageHost({}, kWindowsChannel);
  }
  static void TearDownTestSuite() {
    delete webkit_host_;
    delete windows_host_;
  }
  void SetUp() override {
    host_ = windows_channel() ? windows_host_ : webkit_host_;
    const std::string url = remote() ? remote_origin() + "/page" : kLocalPage;
    ASSERT_TRUE(host_->load(url)) << url;
    // Cleared after the load, so that whatever the page sent while loading is not counted: several
    // cases expect an exact number of recorded commands.
    host_->clear_recorded();
  }
  // The case's name is also its setting: "remote, Windows channel" is true for both this and
  // windows_channel(), and "local" for neither. Renaming a value in the instantiation below can
  // therefore change which page or host a case uses.
  bool remote() const { return std::string_view(GetParam()).starts_with("remote"); }
  bool windows_channel() const { return std::string_view(GetParam()).ends_with("Windows channel"); }

  static PageHost* host_;
  static PageHost* webkit_host_;
  static PageHost* windows_host_;
};
PageHost* BridgePageTest::host_ = nullptr;
PageHost* BridgePageTest::webkit_host_ = nullptr;
PageHost* BridgePageTest::windows_host_ = nullptr;

TEST_P(BridgePageTest, CallsTakeTheChannelThatIsPresent) {
  EXPECT_EQ(host_->call(settle(
                "window.__zarvoBridge.invoke('plugin:opener|open_url', {url: 'https://a.test/'})")),
            "rejected:" + kOpenUrlRefusal);
  EXPECT_EQ(host_->call("return String(window.__windowsChannelPosts);"),
            windows_channel() ? "1" : "undefined");
  const auto sent = host_->recorded();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].cmd, "plugin:opener|open_url");
}

TEST_P(BridgePageTest, TheBridgeIsReadOnly) {
  // The attempts sit in empty catch blocks because a refused write throws in strict code and is
  // silently ignored otherwise; only the state afterwards counts. JSON.stringify leaves functions
  // out, so the last check looks for a readable "key" among the bridge's data properties.
  EXPECT_EQ(host_->call(R"(
    const before = window.__zarvoBridge;
    try { window.__zarvoBridge = {}; } catch (e) {}
    try { delete window.__zarvoBridge; } catch (e) {}
    try { window.__zarvoBridge.invoke = null; } catch (e) {}
    const d = Object.getOwnPropertyDescriptor(window, '__zarvoBridge');
    return [window.__zarvoBridge === before, typeof before.invoke, d.writable, d.configurable,
            Object.isFrozen(before), JSON.stringify(before).includes('key')].join(','); )"),
            "true,function,false,false,true,false");
}

TEST_P(BridgePageTest, OpenUrlIsRefusedAndNothingOpens) {
  // The rejection alone would not prove that nothing happened, so the host's own count of opened
  // URLs is read as well.
  EXPECT_EQ(
      host_->call(settle(
          "window.__zarvoBridge.invoke('plugin:opener|open_url', {url: 'https://example.com/'})")),
      "rejected:" + kOpenUrlRefusal);
  EXPECT_EQ(host_->open_url_calls(), 0);
}

TEST_P(BridgePageTest, UnknownServiceIsNotAllowed) {
  EXPECT_EQ(host_->call(settle("window.__zarvoBridge.invoke('plugin:nosuch|run', {})")),
            "rejected:Command plugin:nosuch|run not allowed by ACL");
}

TEST_P(BridgePageTest, ApplicationCommandIsNotFoundLocallyAndNotAllowedRemotely) {
  // The same command fails for different reasons: a remote page is stopped by the access rules,
  // while a local page gets as far as the lookup, which has no such command.
  EXPECT_EQ(
      host_->call(settle("window.__zarvoBridge.invoke('hello', {a: 1})")),
      remote() ? "rejected:Command hello not allowed by ACL" : "rejected:Command hello not found");
}

// Follows one channel through its life: the first fetch returns the pushed message and takes it
// out, the second finds an empty list, and after close() the id is unknown. An open channel with
// nothing in it is thus told apart from one that is gone.
TEST_P(BridgePageTest, ChannelFetchPasses) {
  auto& channels = host_->bridge().channels();
  const auto id = channels.open();
  ASSERT_TRUE(channels.push(id, {{"frame", 1}}));
  const std::string fetch = "window.__zarvoBridge.invoke('" + std::string(kFetchChannelCommand) +
                            "', {id: " + std::to_string(id) + "})";
  EXPECT_EQ(host_->call(settle(fetch)), R"(resolved:[{"frame":1}])");
  EXPECT_EQ(host_->call(settle(fetch)), "resolved:[]");
  channels.close(id);
  EXPECT_EQ(host_->call(settle(fetch)), "rejected:channel " + std::to_string(id) + " not found");
}

TEST_P(BridgePageTest, MalformedCallsAreAnsweredOrDropped) {
  // Arguments that are no JSON object, or that cannot be serialised, never reach the native side
  // as a call; a raw post without a key is dropped. The page keeps working afterwards.
  EXPECT_EQ(host_->call(settle("window.__zarvoBridge.invoke('hello', [1, 2])")),
            "rejected:invalid bridge call: args must be an object");
  EXPECT_EQ(host_->call(settle("window.__zarvoBridge.invoke('hello', {}, 'x')")),
            "rejected:invalid bridge call: options must be an object");
  // An object that contains itself makes JSON.stringify throw a TypeError, and the page must get
  // that very error and not a text from the bridge.
  EXPECT_EQ(host_->call(R"(
    const cyclic = {}; cyclic.self = cyclic;
    try { await window.__zarvoBridge.invoke('hello', cyclic); return 'resolved'; }
    catch (e) { return e instanceof TypeError ? 'type error' : String(e); } )"),
            "type error");
  // The first post is valid JSON without a key; the second is 3 << 20 = 3,145,728 characters long
  // and no JSON at all. Both get the same "dropped" answer.
  EXPECT_EQ(host_->call(R"(
    const raw = await )" +
                        raw_post(R"('{"cmd": "hello"}')") + R"(;
    const big = await )" +
                        raw_post("'x'.repeat(3 << 20)") + R"(;
    return raw + ' ' + big; )"),
            R"({"dropped":true} {"dropped":true})");
  // Shows that the page still gets answers after the bad calls. Only the nine characters of
  // "rejected:" are compared, because the rest of the text differs between remote and local pages.
  EXPECT_EQ(host_->call(settle("window.__zarvoBridge.invoke('hello', {})")).substr(0, 9),
            "rejected:");
}

// Dispatches one synthetic click per row and compares two results: whether the page's default
// action was prevented, and whether an open_url command reached the native side. A new row must
// fill both flags, since a click that the page itself cancelled is prevented but not sent.
TEST_P(BridgePageTest, LinkClicksForNewWindowsAreHandedToTheOpenerAndCancelled) {
  struct Case {
    const char* what;
    const char* href;
    const char* target;
    const char* init;  // MouseEvent options
    bool inner;        // click lands on a child of the link
    bool cancelled_by_page;
    bool taken;  // prevented and sent
  };
  const Case cases[] = {
      {"https with _blank", "https://example.com/a", "_blank", "{}", false, false, true},
      {"on a child of the link", "https://example.com/a", "_blank", "{}", true, false, true},
      {"Ctrl without target", "https://example.com/a", "", "{ctrlKey: true}", false, false, true},
      {"Shift without target", "https://example.com/a", "", "{shiftKey: true}", false, false, true},
      {"http", "http://example.com/", "_blank", "{}", false, false, true},
      {"mailto", "mailto:someone@example.com", "_blank", "{}", false, false, true},
      {"tel", "tel:+82-2-123-4567", "_blank", "{}", false, false, true},
      {"no target, no key", "https://example.com/a", "", "{}", false, false, false},
      {"other target", "https://example.com/a", "main", "{}", false, false, false},
      {"Alt", "https://example.com/a", "_blank", "{altKey: true}", false, false, false},
      {"Meta", "https://example.com/a", "_blank", "{metaKey: true}", false, false, false},
      {"middle button", "https://example.com/a", "_blank", "{button: 1}", false, false, false},
      {"ftp", "ftp://example.com/file", "_blank", "{}", false, false, false},
      {"javascript", "javascript:void(0)", "_blank", "{}", false, false, false},
      {"file", "file:///etc/passwd", "_blank", "{}", false, false, false},
      {"already cancelled", "https://example.com/a", "_blank", "{}", false, true, false},
      {"empty href", "", "_blank", "{}", false, false, false},
  };
  for (const auto& c : cases) {
    // All rows share one page, so the record is emptied for each; otherwise a row that expects
    // nothing would see the commands of the row before it.
    host_->clear_recorded();
    const std::string body = std::string(R"(
      const a = document.createElement('a');
      if (HREF) a.setAttribute('href', HREF);
      if (TARGET) a.target = TARGET;
      a.textContent = 'link';
      document.body.appendChild(a);
      const clicked = INNER ? a.appendChild(document.createElement('span')) : a;
      if (CANCEL) a.addEventListener('click', e => e.preventDefault());
      // Registered after the helper's listener on the window, so it sees the helper's decision;
      // it then cancels the click so that no case navigates away.
      let prevented = null;
      const after = e => { prevented = e.defaultPrevented; e.preventDefault(); };
      window.addEventListener('click', after);
      clicked.dispatchEvent(new MouseEvent('click',
          Object.assign({bubbles: true, cancelable: true, composed: true, button: 0}, INIT)));
      window.removeEventListener('click', after);
      a.remove();
      )") + kFlush + "return String(prevented);";
    std::string script = body;
    // Replaces every occurrence and moves on past the inserted text, so a value that contained its
    // own placeholder would not be replaced again without end.
    const auto replace = [&script](const std::string& from, const std::string& to) {
      for (auto at = script.find(from); at != std::string::npos; at = script.find(from, at)) {
        script.replace(at, from.size(), to);
        at += to.size();
      }
    };
    // An empty value becomes '' in the script, which is false in a condition: the "empty href" row
    // therefore creates a link with no href attribute at all.
    replace("HREF", "'" + std::string(c.href) + "'");
    replace("TARGET", "'" + std::string(c.target) + "'");
    replace("INNER", c.inner ? "true" : "false");
    replace("CANCEL", c.cancelled_by_page ? "true" : "false");
    replace("INIT)", std::string(c.init) + ")");
    // "true" is expected for two different reasons: the helper took the click, or the page had
    // cancelled it first. The "already cancelled" row is the second kind, and only the list of
    // sent commands below tells them apart.
    EXPECT_EQ(host_->call(script), (c.taken || c.cancelled_by_page) ? "true" : "false") << c.what;
    std::vector<std::string> sent;
    for (const auto& r : host_->recorded()) {
      // The flush is a recorded command as well, so the list has to be narrowed to open_url before
      // it is counted.
      if (r.cmd == "plugin:opener|open_url") {
        sent.push_back(r.args.value("url", ""));
      }
    }
    if (c.taken) {
      ASSERT_EQ(sent.size(), 1u) << c.what;
      // Compares only the start, "http", "mail" or "tel:", so the case does not depend on how the
      // rest of the URL is written when it is sent.
      EXPECT_EQ(sent[0].substr(0, 4), std::string(c.href).substr(0, 4)) << c.what;
    } else {
      EXPECT_TRUE(sent.empty()) << c.what;
    }
  }
  // Handing a link over is only a request: the commands counted above arrived, and still no URL
  // was opened.
  EXPECT_EQ(host_->open_url_calls(), 0);
}

TEST_P(BridgePageTest, AlertSendsAndReturnsAtOnce) {
  // Neither call is awaited, and each must give undefined at once. The second passes an object,
  // whose own toString has to supply the text. The flush then holds the script until both messages
  // have arrived.
  EXPECT_EQ(host_->call(R"(
    const r = alert('안녕\nhello');
    const o = alert({toString() { return 'from toString'; }});
    )" + kFlush + "return String(r) + ',' + String(o);"),
            "undefined,undefined");
  const auto sent = host_->recorded();
  // At least two, because the flush is recorded behind the two alerts.
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0].cmd, "plugin:dialog|message");
  EXPECT_EQ(sent[0].args.value("message", ""), "안녕\nhello");
  EXPECT_EQ(sent[1].args.value("message", ""), "from toString");
  EXPECT_EQ(message_dialogs_on_screen(), 0);
}

TEST_P(BridgePageTest, AlertAndConfirmWithoutAMessageThrowBeforeSending) {
  // Five calls, each of which must throw a TypeError; one that returned would put "returned" in
  // the list. The flush comes after them on purpose: a message sent before the throw would arrive
  // ahead of it and make the count below larger than one.
  EXPECT_EQ(host_->call(R"(
    const out = [];
    for (const f of [() => alert(), () => alert(null), () => alert(undefined),
                     () => confirm(), () => confirm(null)]) {
      try { f(); out.push('returned'); } catch (e) { out.push(e instanceof TypeError); }
    }
    )" + kFlush + "return out.join(',');"),
            "true,true,true,true,true");
  ASSERT_EQ(host_->recorded().size(), 1u);  // only the flush
}

TEST_P(BridgePageTest, ConfirmReadsAsNoDirectlyAndAwaited) {
  // A promise is truthy, so a confirm() that returned one would make the direct form read as
  // "deleted". The value must be a plain false, which gives "kept" both directly and after await,
  // and String(false) for the third call.
  EXPECT_EQ(host_->call(R"(
    const direct = confirm('Delete?') ? 'deleted' : 'kept';
    const awaited = (await confirm('Delete?')) ? 'deleted' : 'kept';
    const value = confirm(42);
    )" + kFlush + "return [direct, awaited, value].join(',');"),
            "kept,kept,false");
  const auto sent = host_->recorded();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0].cmd, "plugin:dialog|confirm");
  EXPECT_EQ(sent[0].args.value("message", ""), "Delete?");
  // The third call passed the number 42, which has to arrive as text.
  EXPECT_EQ(sent[2].args.value("message", ""), "42");
  EXPECT_EQ(message_dialogs_on_screen(), 0);
}

TEST_P(BridgePageTest, PromptIsLeftToTheWebView) {
  // A function written in script shows its source when turned into a string, while a built-in one
  // shows "[native code]", so this fails as soon as a script replaces prompt.
  EXPECT_EQ(host_->call("return String(window.prompt).includes('[native code]');"), "true");
}

// The fixture reads these strings to choose the page and the host: they must begin with "remote"
// for a remote page and end with "Windows channel" for that channel.
INSTANTIATE_TEST_SUITE_P(Pages, BridgePageTest,
                         ::testing::Values("remote", "local", "remote, Windows channel",
                                           "local, Windows channel"));

TEST(WrongKeyTest, CallNeverSettlesAndOneLineIsWritten) {
  PageHost host(std::string(64, '0'));  // the page's bridge holds a key the native side lacks
  ASSERT_TRUE(host.load(remote_origin() + "/page"));
  ::testing::internal::CaptureStderr();
  // The call must stay unanswered, which can only be seen by waiting: the script gives it 1.5
  // seconds and then reports the state. "rejected" would be a failure here too, since the page is
  // to learn nothing about the key.
  const std::string state = host.call(R"(
    let state = 'pending';
    window.__zarvoBridge.invoke('plugin:opener|open_url', {url: 'https://example.com/'})
        .then(() => { state = 'resolved'; }, () => { state = 'rejected'; });
    await new Promise(r => setTimeout(r, 1500));
    return state; )");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(state, "pending");
  ASSERT_EQ(host.recorded().size(), 1u);  // it did reach the native side
  EXPECT_EQ(host.open_url_calls(), 0);
  std::size_t lines = 0;
  // Each find starts one character after the previous hit, so every tag in the captured text is
  // counted once.
  for (std::size_t at = 0; (at = err.find("[ZARVO TV]", at)) != std::string::npos; ++at) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << err;
  EXPECT_NE(err.find("key did not match"), std::string::npos) << err;
  // The message may say that the keys differ, but neither the page's key nor the host's own may
  // appear in it.
  EXPECT_EQ(err.find(std::string(64, '0')), std::string::npos);
  EXPECT_EQ(err.find(host.handle().bridge_key()), std::string::npos);
}

// A load figure, not a timed check: 10,000 calls from one page are all refused and the window
// keeps answering. Time and memory are printed for the record.
TEST(BridgeLoadTest, TenThousandCallsAreAllRefused) {
  PageHost host;
  // Three rounds would otherwise leave 30,000 recorded calls in this process and be counted in its
  // memory figures.
  host.set_recording(false);
  ASSERT_TRUE(host.load(remote_origin() + "/page"));
  // The calls are all started before any is awaited, so they are in flight together. allSettled
  // waits for every one, where Promise.all would stop at the first rejection. The answer is two
  // numbers, such as "10000 850": the refused calls and the page's own milliseconds.
  const std::string burst = R"(
    const t0 = performance.now();
    const calls = [];
    for (let i = 0; i < 10000; i++) {
      calls.push(window.__zarvoBridge.invoke('plugin:opener|open_url', {url: 'https://example.com/' + i}));
    }
    const results = await Promise.allSettled(calls);
    const refused = results.filter(r => r.status === 'rejected' &&
        r.reason === 'Command plugin:opener|open_url not allowed by ACL').length;
    return refused + ' ' + Math.round(performance.now() - t0); )";
  // Gives start-up work time to finish before the memory figures that the rounds are compared with
  // are taken.
  run_for(500);
  const std::size_t ui_before = resident_kib(getpid());
  const std::size_t web_before = web_process_kib();
  std::vector<std::string> rounds;
  // Repeating the burst lets the printed figures show whether memory keeps growing from round to
  // round or levels off.
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const std::string out = host.call(burst, 120000);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    // Compares the part before the space, so a single call that was resolved, or rejected with
    // another text, fails the test. The milliseconds after the space are only printed.
    ASSERT_EQ(out.substr(0, out.find(' ')), "10000") << out;
    // A small call straight after the burst, with a far shorter limit than the burst had, shows
    // that the page still answers.
    EXPECT_EQ(host.call("return 'still here';", 5000), "still here");
    // A pause of 200 ms in the page before its memory is read for this round.
    host.call("await new Promise(r => setTimeout(r, 200)); return '';");
    rounds.push_back("round " + std::to_string(round + 1) + ": " + std::to_string(ms) +
                     " ms (page " + out.substr(out.find(' ') + 1) + " ms), ui rss " +
                     std::to_string(resident_kib(getpid())) + " KiB, web rss " +
                     std::to_string(web_process_kib()) + " KiB");
  }
  std::cout << "[load] before: ui rss " << ui_before << " KiB, web rss " << web_before << " KiB\n";
  for (const auto& r : rounds) {
    std::cout << "[load] " << r << "\n";
  }
  EXPECT_EQ(host.open_url_calls(), 0);
}

}  // namespace
}  // namespace zarvo::access::testing
