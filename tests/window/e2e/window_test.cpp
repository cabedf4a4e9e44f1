// The real client in a real X session, against a test service on loopback.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "support/desktop.h"
#include "support/files.h"
#include "support/https_server.h"
#include "support/tools.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPageColour = "203040";

// The start page: paints #203040, reports what it sees, and optionally closes itself.
std::string start_page(bool close_itself) {
  return std::string(R"js(<!doctype html><meta charset="utf-8"><title>start</title>
<body style="margin:0;background:#)js") +
         kPageColour + R"js(">
<audio id="a" src="/clip.wav" autoplay></audio>
<script>
const report = (k, v) => fetch("/report?" + k + "=" + encodeURIComponent(v));
report("scheme", matchMedia("(prefers-color-scheme: dark)").matches ? "dark" : "light");
report("cookie", document.cookie);
const a = document.getElementById("a");
a.addEventListener("playing", () => report("media", "playing"));
a.play().then(() => report("play", "resolved"), (e) => report("play", e.name));
requestAnimationFrame(() => requestAnimationFrame(() => report("painted", "yes")));
)js" +
         (close_itself
              ? "setTimeout(() => report('closing', 'yes').then(() => window.close()), 500);\n"
              : "") +
         "</script>";
}

// A page that, once told to go, sends the bridge thousands of calls with a wrong key, each of
// which the client reports on standard error. It plays nothing: the engine's sound output
// writes to standard error too, and would wait on a full pipe of its own accord.
constexpr const char* kFloodPage = R"js(<!doctype html><meta charset="utf-8"><title>flood</title>
<script>
const report = (k, v) => fetch("/report?" + k + "=" + encodeURIComponent(v));
const flood = () => {
  for (let i = 0; i < 5000; ++i) {
    const call = JSON.stringify({cmd: "plugin:opener|open_url", key: "wrong", id: i, args: {}});
    dispatchEvent(new CustomEvent("zarvo-bridge-call", {detail: call}));
  }
  report("flooded", "yes");
};
const await_go = () => fetch("/go").then((r) => r.text())
    .then((t) => t === "yes" ? flood() : setTimeout(await_go, 200));
report("ready", "yes").then(await_go);
</script>)js";

// One second of silence as 8-bit WAV.
std::string silent_wav() {
  const std::uint32_t n = 8000;
  std::string w = "RIFF";
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      w.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto put16 = [&](std::uint16_t v) {
    w.push_back(static_cast<char>(v & 0xff));
    w.push_back(static_cast<char>(v >> 8));
  };
  put32(36 + n);
  w += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(1);
  put32(8000);
  put32(8000);
  put16(1);
  put16(8);
  w += "data";
  put32(n);
  w.append(n, static_cast<char>(0x80));
  return w;
}

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.routes().Get("/", [this](const httplib::Request& req, httplib::Response& res) {
      if (page_delay_ > 0ms)
        std::this_thread::sleep_for(page_delay_);
      if (!req.has_header("Cookie")) {
        res.set_header("Set-Cookie",
                       "zarvo_login=session-42; Path=/; Max-Age=86400; Secure; SameSite=Lax");
      }
      res.set_content(flood_bridge_ ? kFloodPage : start_page(close_itself_), "text/html");
    });
    service_.routes().Get("/go", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(go_ ? "yes" : "no", "text/plain");
    });
    service_.routes().Get("/clip.wav", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(silent_wav(), "audio/wav");
    });
    service_.take_reports();
    service_.start();
  }

  std::optional<std::string> reported(const std::string& key, std::chrono::milliseconds wait) {
    return service_.reported(key, wait);
  }

  ClientProcess start_client() { return ClientProcess(MIRV_E2E, home_.path()); }

  TestServer service_{Transport::kDemoCertificate, E2E_PORT};
  TempDir home_{"zarvo-home"};
  std::chrono::milliseconds page_delay_{0};
  bool close_itself_ = false;
  bool flood_bridge_ = false;
  std::atomic<bool> go_{false};
};

TEST_F(ClientTest, WindowIsCentredTitledAndDarkBeforeThePagePaints) {
  page_delay_ = 4000ms;
  auto client = start_client();
  auto window = wait_for_window(kMainTitle, 10s);
  ASSERT_TRUE(window.has_value()) << client.stderr_text();
  EXPECT_EQ(run("xdotool getwindowname " + *window), kMainTitle);

  const Geometry g = window_geometry(*window);
  EXPECT_EQ(g.width, 1280);
  EXPECT_EQ(g.height, 800);
  const Geometry screen = screen_geometry();
  EXPECT_NEAR(g.x + g.width / 2, screen.width / 2, 4);
  // The window manager's title bar sits above the inner area and shifts it down.
  EXPECT_NEAR(g.y + g.height / 2, screen.height / 2, 50);

  // The page is still on its way: the client area shows the configured background.
  ASSERT_TRUE(service_.requests_to("/report").empty());
  EXPECT_EQ(screen_pixel(g.x + g.width / 2, g.y + g.height / 2), "0a0a0f");
  EXPECT_EQ(screen_pixel(g.x + 5, g.y + 5), "0a0a0f");
  EXPECT_EQ(screen_pixel(g.x + g.width - 5, g.y + g.height / 2), "0a0a0f");

  // Once painted, the same pixel shows the page.
  ASSERT_TRUE(reported("painted", 15s).has_value());
  EXPECT_TRUE(eventually(
      [&] { return screen_pixel(g.x + g.width / 2, g.y + g.height / 2) == kPageColour; }, 5s))
      << screen_pixel(g.x + g.width / 2, g.y + g.height / 2);
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

// The installed desktop entry names the identifier as the window's class: with any other class
// the dock shows the running window apart from the entry and its icon.
TEST_F(ClientTest, WindowClassIsTheIdentifierThatNamesTheDesktopEntry) {
  auto client = start_client();
  auto window = wait_for_window(kMainTitle, 10s);
  ASSERT_TRUE(window.has_value()) << client.stderr_text();
  EXPECT_EQ(run("xprop -id " + *window + " WM_CLASS"),
            std::string("WM_CLASS(STRING) = \"") + IDENTIFIER + "\", \"" + IDENTIFIER + "\"");
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

TEST_F(ClientTest, InnerSizeStopsAtTheMinimumButHasNoMaximum) {
  auto client = start_client();
  auto window = wait_for_window(kMainTitle, 10s);
  ASSERT_TRUE(window.has_value()) << client.stderr_text();
  run("xdotool windowsize " + *window + " 100 100");
  EXPECT_TRUE(eventually(
      [&] {
        const Geometry g = window_geometry(*window);
        return g.width == 360 && g.height == 480;
      },
      5s))
      << window_geometry(*window).width << "x" << window_geometry(*window).height;
  run("xdotool windowsize " + *window + " 1500 950");
  EXPECT_TRUE(eventually(
      [&] {
        const Geometry g = window_geometry(*window);
        return g.width == 1500 && g.height == 950;
      },
      5s));
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

TEST_F(ClientTest, PageSeesDarkSchemeAndMediaPlaysWithoutAGesture) {
  auto client = start_client();
  EXPECT_EQ(reported("scheme", 15s), "dark");
  EXPECT_EQ(reported("play", 15s), "resolved");
  EXPECT_EQ(reported("media", 15s), "playing");
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

TEST_F(ClientTest, ProfileFolderIsCreatedAndTheLoginSurvivesARestart) {
  const auto data = home_.path() / ".local/share/tv.zarvo.mirv";
  ASSERT_FALSE(std::filesystem::exists(data));
  {
    auto first = start_client();
    ASSERT_EQ(reported("cookie", 15s), "zarvo_login=session-42");
    struct stat st {};
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700);
    close_window(kMainTitle);
    ASSERT_EQ(first.wait_exit(10s), 0);
  }
  const auto before = service_.requests_at("/").size();
  auto second = start_client();
  ASSERT_TRUE(eventually([&] { return service_.requests_at("/").size() > before; }, 15s));
  // The restarted client sends the cookie with its very first request.
  const SeenRequest again = service_.requests_at("/").at(before);
  auto cookie = again.headers.find("Cookie");
  ASSERT_NE(cookie, again.headers.end());
  EXPECT_EQ(cookie->second, "zarvo_login=session-42");
  close_window(kMainTitle);
  EXPECT_EQ(second.wait_exit(10s), 0);
}

TEST_F(ClientTest, WindowCloseFromThePageLeavesTheDarkWindow) {
  close_itself_ = true;
  auto client = start_client();
  auto window = wait_for_window(kMainTitle, 10s);
  ASSERT_TRUE(window.has_value());
  ASSERT_TRUE(reported("closing", 15s).has_value());
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(client.running());
  const Geometry g = window_geometry(*window);
  EXPECT_EQ(screen_pixel(g.x + g.width / 2, g.y + g.height / 2), "0a0a0f");
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

// Standard error is a pipe that nobody reads, full by the time the page sends thousands of calls
// that the client reports there: the client's lines are dropped, and the window still closes.
// (The pipe is filled only once the page is up: what the libraries write at start-up is theirs.)
TEST_F(ClientTest, AFullStandardErrorPipeDoesNotHoldTheWindow) {
  const fs::path fifo = home_.path() / "stderr.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  flood_bridge_ = true;
  auto client = ClientProcess(MIRV_E2E, home_.path(), {}, fifo);
  ASSERT_TRUE(wait_for_window(kMainTitle, 10s).has_value());
  ASSERT_TRUE(reported("ready", 15s).has_value());

  const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  const std::string block(4096, 'x');
  while (::write(filler, block.data(), block.size()) > 0) {
  }
  ::close(filler);
  go_ = true;
  ASSERT_TRUE(reported("flooded", 30s).has_value());
  std::this_thread::sleep_for(1s);  // the calls reach the client
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0) << "the window did not close";
  ::close(reader);
}

// Standard error is a terminal that nobody reads (a stopped pager, a frozen remote session) while
// the page sends thousands of calls that the client reports there. A terminal says it has room
// while it has less than a line, so a write to it waits: the window must still answer the window
// manager's pings, and close with 0.
TEST_F(ClientTest, AStalledTerminalOnStandardErrorDoesNotHoldTheWindow) {
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const fs::path screen = ::ptsname(terminal);
  flood_bridge_ = true;
  auto client = ClientProcess(MIRV_E2E, home_.path(), {}, screen);
  auto window = wait_for_window(kMainTitle, 10s);
  ASSERT_TRUE(window.has_value());
  ASSERT_TRUE(reported("ready", 15s).has_value());
  ASSERT_TRUE(answers_ping(*window, 5s)) << "no answer even before the calls";

  go_ = true;
  ASSERT_TRUE(reported("flooded", 30s).has_value());
  std::this_thread::sleep_for(1s);  // the calls reach the client
  EXPECT_TRUE(answers_ping(*window, 5s)) << "the window stopped answering";
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0) << "the window did not close";
  ::close(terminal);
}

TEST_F(ClientTest, ClosingBeforeTheUpdateCheckEndsWithZeroAndNoCheck) {
  auto client = start_client();
  ASSERT_TRUE(wait_for_window(kMainTitle, 10s).has_value());
  ASSERT_TRUE(eventually([&] { return !service_.requests_at("/").empty(); }, 15s));
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
  EXPECT_TRUE(service_.requests_to("/api/").empty());
}

// One client per user: a second start on the same session bus brings the running window forward
// and ends with 0, with no window, page, update check or line of its own. Two clients on one
// profile once lost the login ("database is locked"); after the second start the login is
// still there for the next one.
TEST_F(ClientTest, ASecondStartBringsTheRunningWindowForwardAndEndsQuietly) {
  auto first = start_client();
  const auto window = wait_for_window(kMainTitle, 10s);
  ASSERT_TRUE(window.has_value()) << first.stderr_text();
  ASSERT_EQ(reported("cookie", 15s), "zarvo_login=session-42");
  run("xdotool windowminimize " + *window);
  ASSERT_TRUE(eventually([&] { return !window_viewable(*window); }, 5s));
  const std::size_t pages = service_.requests_at("/").size();

  const auto second_started = Clock::now();
  ClientProcess second(MIRV_E2E, home_.path(), {}, home_.path() / "second-stderr.txt");
  EXPECT_EQ(second.wait_exit(15s), 0);
  EXPECT_EQ(second.stderr_text(), "");
  EXPECT_TRUE(
      eventually([&] { return window_viewable(*window) && active_window() == *window; }, 5s))
      << "the running window was not brought forward: active " << active_window();
  EXPECT_EQ(windows_titled(kMainTitle), 1u);
  EXPECT_EQ(service_.requests_at("/").size(), pages) << "the second start loaded a page";

  // Past the update delay of both starts: one check, the running client's.
  std::this_thread::sleep_until(second_started + 10s);
  EXPECT_EQ(service_.requests_to("/api/").size(), 1u);
  EXPECT_TRUE(first.running());
  close_window(kMainTitle);
  ASSERT_EQ(first.wait_exit(10s), 0);

  const std::size_t before = service_.requests_at("/").size();
  auto next = start_client();
  ASSERT_TRUE(eventually([&] { return service_.requests_at("/").size() > before; }, 15s));
  const SeenRequest again = service_.requests_at("/").at(before);
  const auto cookie = again.headers.find("Cookie");
  ASSERT_NE(cookie, again.headers.end()) << "the login was lost";
  EXPECT_EQ(cookie->second, "zarvo_login=session-42");
  close_window(kMainTitle);
  EXPECT_EQ(next.wait_exit(10s), 0);
}

// Two starts at the same moment (a double click, the installer's start racing a click): one
// client runs, the other hands over to it.
TEST_F(ClientTest, TwoStartsAtOnceMakeOneClient) {
  ClientProcess a(MIRV_E2E, home_.path(), {}, home_.path() / "a-stderr.txt");
  ClientProcess b(MIRV_E2E, home_.path(), {}, home_.path() / "b-stderr.txt");
  ASSERT_TRUE(wait_for_window(kMainTitle, 10s).has_value());
  ASSERT_TRUE(eventually([&] { return !a.running() || !b.running(); }, 15s))
      << "both starts are running";
  ClientProcess& ended = a.running() ? b : a;
  ClientProcess& running = a.running() ? a : b;
  EXPECT_EQ(ended.wait_exit(0ms), 0) << ended.stderr_text();
  EXPECT_EQ(ended.stderr_text(), "");
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(running.running());
  EXPECT_EQ(windows_titled(kMainTitle), 1u);
  EXPECT_EQ(service_.requests_at("/").size(), 1u);
  close_window(kMainTitle);
  EXPECT_EQ(running.wait_exit(10s), 0);
}

// Without a session bus there is no way to find a running client: the client simply runs.
TEST_F(ClientTest, WithoutASessionBusTheClientSimplyRuns) {
  const EnvChanges no_bus = {
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home_.path() / "no-bus").string()}};
  auto client = ClientProcess(MIRV_E2E, home_.path(), no_bus);
  ASSERT_TRUE(wait_for_window(kMainTitle, 10s).has_value()) << client.stderr_text();
  EXPECT_EQ(reported("painted", 15s), "yes");
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

}  // namespace
}  // namespace zarvo::testing
