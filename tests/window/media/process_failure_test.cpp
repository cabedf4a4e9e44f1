// The client when the engine's web process dies or hangs under a playing channel: the page comes
// back by itself on the address it showed, with the login; an engine that keeps dying gets the
// client's error page, which the viewer's reload key leaves; a page stuck in a loop is ended.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <iostream>

#include "window/media/playback_fixture.h"

namespace zarvo::testing {
namespace {

constexpr std::string_view kLogin = "zarvo_login=viewer-1";
// What the bridge answers the page's call below, when it is in place.
constexpr std::string_view kBridgeAnswer =
    "bridge=Command plugin:opener|open_url not allowed by ACL";

// Kills every web process of the client, as a crash or the kernel's out-of-memory killer does.
std::vector<pid_t> kill_web_processes(pid_t client) {
  const auto pids = web_processes(client);
  for (const pid_t pid : pids) {
    ::kill(pid, SIGKILL);
  }
  return pids;
}

bool any_of(const std::vector<pid_t>& pids, const std::vector<pid_t>& among) {
  return std::ranges::any_of(pids, [&](pid_t p) { return std::ranges::count(among, p) > 0; });
}

// Whether the colour "rrggbb" is a light one, as text on the dark background is.
bool light(std::uint32_t rgb) {
  return ((rgb >> 16) & 0xff) > 0xb0 && ((rgb >> 8) & 0xff) > 0xb0 && (rgb & 0xff) > 0xb0;
}

class ProcessFailureTest : public PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    service_.take_reports();
    // The service logs the viewer in on the first visit, as a login page would, and each page
    // asks the bridge for something it refuses, and tells the answer.
    change_page([](const httplib::Request& req, httplib::Response& res, std::string& page) {
      if (req.get_header_value("Cookie").find(kLogin) == std::string::npos) {
        res.set_header("Set-Cookie", std::string(kLogin) + "; Path=/; Secure; Max-Age=86400");
      }
      page += R"(<script>
window.__zarvoBridge.invoke("plugin:opener|open_url", {url: "https://a.test/"}).then(
    () => fetch("/report?bridge=resolved"),
    (e) => fetch("/report?bridge=" + encodeURIComponent(String(e))));
</script>
)";
    });
  }

  // The loads of the player page since `since`.
  std::vector<SeenRequest> loads_since(Clock::time_point since) const {
    std::vector<SeenRequest> out;
    for (auto& r : service_.requests_at("/")) {
      if (r.at >= since) {
        out.push_back(r);
      }
    }
    return out;
  }

  // Waits for a load of the player page after `since`.
  bool loaded_since(Clock::time_point since, std::chrono::milliseconds timeout) const {
    return eventually([&] { return !loads_since(since).empty(); }, timeout);
  }

  // What the program itself wrote besides the update check's failure: nothing is expected.
  static std::vector<std::string> other_own_lines(const ClientProcess& client) {
    auto lines = own_lines(client.stderr_text());
    std::erase_if(lines, [](const std::string& l) { return l.starts_with(kFailurePrefix); });
    return lines;
  }
};

TEST_F(ProcessFailureTest, AKilledWebProcessGivesThePageBackPlayingOnItsAddressAndLogin) {
  auto client = start("live");
  auto window = wait_for_window(kMainTitle, 15s);
  ASSERT_TRUE(window.has_value()) << client.stderr_text();
  ASSERT_TRUE(wait_playing().has_value()) << state().dump() << "\n" << seen();
  ASSERT_TRUE(service_.reported_more(kBridgeAnswer, 0, 10s)) << seen();

  const auto killed_at = Clock::now();
  const auto killed = kill_web_processes(client.pid());
  ASSERT_FALSE(killed.empty()) << "no web process under the client";
  forget_state();
  auto again = wait_playing();
  ASSERT_TRUE(again.has_value()) << state().dump() << "\n" << seen() << client.stderr_text();
  const double seconds = std::chrono::duration<double>(Clock::now() - killed_at).count();
  std::cout << "from the kill to the channel playing again: " << seconds << " s\n";
  RecordProperty("kill_to_playing_ms", static_cast<int>(seconds * 1000));

  // A new web process, the address the window showed, not the start page, the login, and the
  // bridge in the new page.
  EXPECT_TRUE(service_.reported_more(kBridgeAnswer, 1, 10s)) << seen();
  const auto now_running = web_processes(client.pid());
  EXPECT_FALSE(now_running.empty());
  EXPECT_FALSE(any_of(now_running, killed));
  const auto loads = loads_since(killed_at);
  ASSERT_FALSE(loads.empty()) << seen();
  for (const auto& load : loads) {
    EXPECT_EQ(load.query, "play=live") << seen();
    EXPECT_NE(load.headers.find("Cookie") == load.headers.end()
                  ? std::string::npos
                  : load.headers.find("Cookie")->second.find(kLogin),
              std::string::npos)
        << "the reload came without the login";
  }

  // The channel plays: its clock moves on the screen.
  std::this_thread::sleep_for(2s);
  const fs::path a = home_.path() / "again-a.png", b = home_.path() / "again-b.png";
  EXPECT_TRUE(picture_moves(video_area(*window, state()), a, b));
  EXPECT_TRUE(other_own_lines(client).empty()) << client.stderr_text();
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

TEST_F(ProcessFailureTest, ThreeDeathsInAMinuteGiveTheErrorPageAndTheReloadKeyTriesAgain) {
  auto client = start("radio");
  auto window = wait_for_window(kMainTitle, 15s);
  ASSERT_TRUE(window.has_value()) << client.stderr_text();
  ASSERT_TRUE(wait_playing().has_value()) << state().dump() << "\n" << seen();

  // Each new web process is killed as soon as it has loaded the page.
  for (int death = 1; death <= 3; ++death) {
    SCOPED_TRACE("death " + std::to_string(death));
    const auto at = Clock::now();
    ASSERT_FALSE(kill_web_processes(client.pid()).empty());
    if (death < 3) {
      ASSERT_TRUE(loaded_since(at, 20s)) << "the page did not come back; " << seen();
    }
  }
  const auto gave_up_at = Clock::now();

  // The error page: dark where the player's black box was, with light text where its heading is,
  // and no further load of the page while it is up.
  const Geometry w = window_geometry(*window);
  const Geometry heading{w.x + 100, w.y + 140, 800, 60};
  const bool shown = eventually(
      [&] {
        const Pixels p = screen_area(heading);
        return screen_pixel(w.x + 520, w.y + 400) == "0a0a0f" && std::ranges::any_of(p.rgb, light);
      },
      20s);
  EXPECT_TRUE(shown) << screen_pixel(w.x + 520, w.y + 400);
  std::this_thread::sleep_for(5s);
  EXPECT_TRUE(loads_since(gave_up_at).empty()) << seen();
  EXPECT_FALSE(web_processes(client.pid()).empty());

  // The viewer's F5: the page again, on its address, and it plays.
  forget_state();
  const auto pressed_at = Clock::now();
  press_keys(*window, "F5");
  ASSERT_TRUE(loaded_since(pressed_at, 20s)) << seen();
  EXPECT_EQ(loads_since(pressed_at).front().query, "play=radio");
  EXPECT_TRUE(wait_playing().has_value()) << state().dump();
  EXPECT_TRUE(other_own_lines(client).empty()) << client.stderr_text();
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

TEST_F(ProcessFailureTest, APageStuckInALoopIsEndedAfterTheGracePeriodAndComesBack) {
  // The first page, once it plays, never lets its main thread go again.
  auto first = std::make_shared<std::atomic<bool>>(true);
  change_page([first](const httplib::Request&, httplib::Response&, std::string& page) {
    if (first->exchange(false)) {
      page +=
          "<script>document.querySelector('video, audio').addEventListener('playing', () =>"
          " setTimeout(() => { for (;;) {} }, 1000), {once: true});</script>\n";
    }
  });
  auto client = start("live");
  auto window = wait_for_window(kMainTitle, 15s);
  ASSERT_TRUE(window.has_value()) << client.stderr_text();
  ASSERT_TRUE(wait_playing().has_value()) << state().dump() << "\n" << seen();
  // Stuck: the page's state stops coming.
  const bool stuck = eventually(
      [&] {
        const auto before = service_.requests_at("/state").size();
        std::this_thread::sleep_for(2s);
        return service_.requests_at("/state").size() == before;
      },
      20s);
  ASSERT_TRUE(stuck);
  const auto stuck_at = Clock::now();
  forget_state();

  // A viewer in front of a frozen picture clicks and types; the engine judges a page's answers
  // from that input.
  const Geometry w = window_geometry(*window);
  const std::string below_video = std::to_string(w.x + 300) + " " + std::to_string(w.y + 700);
  const bool back = eventually(
      [&] {
        run("xdotool mousemove " + below_video + " click 1 key shift");
        return !loads_since(stuck_at).empty();
      },
      60s);
  ASSERT_TRUE(back) << seen() << client.stderr_text();
  const double seconds = std::chrono::duration<double>(Clock::now() - stuck_at).count();
  std::cout << "from the page's hang to its new load: " << seconds << " s\n";
  EXPECT_GE(seconds, static_cast<double>(10));  // not before the grace period
  EXPECT_TRUE(wait_playing().has_value()) << state().dump();
  EXPECT_TRUE(other_own_lines(client).empty()) << client.stderr_text();
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

}  // namespace
}  // namespace zarvo::testing
