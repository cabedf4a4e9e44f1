// Playback in the real client: live TV through MSE, a radio stream, a podcast, full screen.

#include <gtest/gtest.h>

#include "window/media/playback_fixture.h"

namespace zarvo::testing {
namespace {

TEST_F(PlaybackTest, LiveChannelStartsUnmutedWithoutAGestureAndThePictureMoves) {
  auto client = start("live");
  auto window = wait_for_window(kMainTitle, 15s);
  ASSERT_TRUE(window.has_value()) << client.stderr_text();
  auto first = wait_playing();
  ASSERT_TRUE(first.has_value()) << state().dump() << "\n" << seen() << client.stderr_text();
  const json& s0 = *first;
  EXPECT_TRUE(s0["mse"].get<bool>());
  EXPECT_EQ(s0["play"], "resolved");
  EXPECT_FALSE(s0["muted"].get<bool>());
  EXPECT_EQ(s0["volume"], 1);
  EXPECT_FALSE(s0["paused"].get<bool>());
  // Nothing was clicked or typed: the page has never seen a user activation.
  EXPECT_NE(s0["gesture"], true);

  std::this_thread::sleep_for(8s);
  const json s1 = state();
  EXPECT_GE(s1["t"].get<double>() - s0["t"].get<double>(), 5.0) << s0.dump() << s1.dump();
  EXPECT_GT(s1["frames"].get<long>(), s0["frames"].get<long>()) << s1.dump();
  EXPECT_EQ(s1["width"], 1280);
  EXPECT_EQ(s1["height"], 720);
  EXPECT_TRUE(s1["fatal"].empty()) << s1.dump();

  // Two pictures of the video area a second apart: not black, and not the same.
  const Geometry area = video_area(*window, s1);
  const fs::path a = home_.path() / "video-a.png", b = home_.path() / "video-b.png";
  EXPECT_TRUE(picture_moves(area, a, b));
  EXPECT_GT(mean_brightness(a), 0.2);
  EXPECT_GT(mean_brightness(b), 0.2);

  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

TEST_F(PlaybackTest, LiveChannelStaysAtTheLiveEdgeForAMinuteWhileThePlaylistSlides) {
  auto client = start("live");
  auto first = wait_playing();
  ASSERT_TRUE(first.has_value()) << state().dump() << "\n" << seen() << client.stderr_text();
  const auto started = Clock::now();
  const json s0 = state();
  const long first_fragment = s0["fragments"].back().get<long>();
  // Every few seconds: no fatal error, and the position never falls far behind the live edge.
  double worst_behind = 0;
  while (Clock::now() - started < 60s) {
    std::this_thread::sleep_for(5s);
    const json s = state();
    ASSERT_TRUE(s["fatal"].empty()) << s.dump();
    if (s["edge"].is_number()) {
      worst_behind = std::max(worst_behind, s["edge"].get<double>() - s["t"].get<double>());
    }
  }
  const json s1 = state();
  const double wall = std::chrono::duration<double>(Clock::now() - started).count();
  // Kept up with the stream: a short hiccup on a loaded machine is tolerated, a stall is not.
  EXPECT_GE(s1["t"].get<double>() - s0["t"].get<double>(), wall - 4.0) << s1.dump();
  EXPECT_LT(s1["stalledMs"].get<double>(), 3000) << s1.dump();
  EXPECT_FALSE(s1["paused"].get<bool>());
  // Three target durations is where hls.js holds a live stream; more means it drifted away.
  EXPECT_LT(worst_behind, 12.0);
  // The playlist moved on by about one segment every two seconds, across the loop's restarts.
  EXPECT_GE(s1["fragments"].back().get<long>() - first_fragment, 25) << s1.dump();
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

// The value of an environment variable in the engine's web processes among the descendants of
// `root`, one entry per process ("" where it is unset).
std::vector<std::string> web_process_variable(pid_t root, const std::string& name) {
  std::vector<std::string> values;
  for (const pid_t pid : web_processes(root)) {
    std::string value;
    for (const std::string& variable : process_environment(pid)) {
      if (variable.starts_with(name + "=")) {
        value = variable.substr(name.size() + 1);
      }
    }
    values.push_back(value);
  }
  return values;
}
// played: the client bounds them through the engine's switch, and a user's own value stays.
TEST_F(PlaybackTest, TheEngineKeepsMinutesOfAStreamAndAUsersOwnLimitStays) {
  const std::string name = "MSE_BUFFER_SAMPLES_EVICTION_THRESHOLD";
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "11250"}, {"30000", "30000"}};
  for (const auto& [given, expected] : cases) {
    SCOPED_TRACE(given.value_or("(unset)"));
    forget_state();  // the previous client's
    auto client = start("radio", {{name, given}});
    ASSERT_TRUE(wait_playing().has_value()) << state().dump() << "\n" << client.stderr_text();
    const auto values = web_process_variable(client.pid(), name);
    ASSERT_FALSE(values.empty()) << "no web process under the client";
    for (const auto& value : values) {
      EXPECT_EQ(value, expected);
    }
    close_window(kMainTitle);
    EXPECT_EQ(client.wait_exit(10s), 0);
  }
}

TEST_F(PlaybackTest, RadioStreamPlays) {
  auto client = start("radio");
  auto first = wait_playing();
  ASSERT_TRUE(first.has_value()) << state().dump() << "\n" << seen() << client.stderr_text();
  EXPECT_FALSE((*first)["muted"].get<bool>());
  std::this_thread::sleep_for(5s);
  const json s1 = state();
  EXPECT_GE(s1["t"].get<double>() - (*first)["t"].get<double>(), 3.0) << s1.dump();
  EXPECT_TRUE(s1["fatal"].empty()) << s1.dump();
  EXPECT_FALSE(s1["paused"].get<bool>());
  EXPECT_FALSE(service_.requests_to("/radio/pass-").empty());
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

TEST_F(PlaybackTest, PodcastSeeksToTheMiddleAndPlaysFromThere) {
  auto client = start("podcast");
  auto seeked = wait_state(
      [](const json& s) { return s.contains("seekedTo") && s.value("playing", false); }, 40s);
  ASSERT_TRUE(seeked.has_value()) << state().dump() << "\n" << seen() << client.stderr_text();
  const double duration = (*seeked)["duration"].get<double>();
  EXPECT_NEAR(duration, 120.0, 1.0);
  EXPECT_NEAR((*seeked)["seekedTo"].get<double>(), duration / 2, 1.0);
  std::this_thread::sleep_for(4s);
  const json s1 = state();
  EXPECT_GE(s1["t"].get<double>(), duration / 2 + 2.0) << s1.dump();
  EXPECT_LT(s1["t"].get<double>(), duration / 2 + 20.0) << s1.dump();

  // The player asked for parts of the file by range requests and got them. (The engine's MP3
  // parser makes its seeks exact by reading on from its index of the frames it has seen, so the
  // requests it makes are for the end of the file and to go on where a transfer stopped.)
  std::string seen_ranges;
  long ranged = 0;
  for (const std::string& range : podcast_ranges()) {
    seen_ranges += range + "\n";
    if (range.starts_with("bytes=") && std::atol(range.c_str() + 6) > 0) {
      ++ranged;
    }
  }
  EXPECT_GE(ranged, 1) << seen_ranges;
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

TEST_F(PlaybackTest, FullscreenButtonFillsTheScreenAndEscapeBringsTheWindowBack) {
  auto client = start("live");
  auto window = wait_for_window(kMainTitle, 15s);
  ASSERT_TRUE(window.has_value()) << client.stderr_text();
  auto first = wait_playing();
  ASSERT_TRUE(first.has_value()) << state().dump() << "\n" << seen() << client.stderr_text();

  // A real click on the page's button: the request carries the user's gesture.
  const Geometry w = window_geometry(*window);
  const json& button = (*first)["button"];
  const int x = w.x + button["x"].get<int>() + button["w"].get<int>() / 2;
  const int y = w.y + button["y"].get<int>() + button["h"].get<int>() / 2;
  run("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  auto full = wait_state([](const json& s) { return s.value("fullscreen", false); }, 10s);
  ASSERT_TRUE(full.has_value()) << state().dump();
  const Geometry screen = screen_geometry();
  EXPECT_TRUE(eventually(
      [&] {
        const Geometry g = window_geometry(*window);
        return g.x == 0 && g.y == 0 && g.width == screen.width && g.height == screen.height;
      },
      5s))
      << window_geometry(*window).width << "x" << window_geometry(*window).height;
  // The video fills the screen.
  auto filled = wait_state(
      [&](const json& s) {
        return s["box"]["w"] == screen.width && s["box"]["h"] == screen.height;
      },
      5s);
  EXPECT_TRUE(filled.has_value()) << state().dump();

  run("xdotool key Escape");
  EXPECT_TRUE(eventually(
      [&] {
        const Geometry g = window_geometry(*window);
        return g.width == 1280 && g.height == 800;
      },
      10s))
      << window_geometry(*window).width << "x" << window_geometry(*window).height;
  auto back = wait_state([](const json& s) { return !s.value("fullscreen", true); }, 10s);
  ASSERT_TRUE(back.has_value()) << state().dump();
  // Still playing: the position moves on after the window came back.
  std::this_thread::sleep_for(3s);
  const json after = state();
  EXPECT_FALSE(after["paused"].get<bool>());
  EXPECT_GE(after["t"].get<double>() - (*back)["t"].get<double>(), 2.0) << after.dump();
  EXPECT_TRUE(after["fatal"].empty()) << after.dump();
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

}  // namespace
}  // namespace zarvo::testing
