// Playback in the real client: a live H.264/AAC HLS channel through Media Source Extensions with
// hls.js, a live radio stream and a podcast episode, served over HTTPS on loopback. The media is
// made with ffmpeg when the suite starts; the live playlist slides forward while the tests run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/desktop.h"
#include "support/files.h"
#include "support/https_server.h"
#include "support/live_channel.h"
#include "support/tools.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The suite's media: made once, removed at the end.
class Media {
 public:
  static const fs::path& dir() { return instance().dir_.path(); }
  static const std::vector<demo::LoopSegment>& loop(std::string_view channel) {
    return channel == "live" ? instance().live_ : instance().radio_;
  }
  static std::string made_error() { return instance().error_; }

 private:
  Media() {
    const fs::path& dir = dir_.path();
    // A short loop: the minute at the live edge goes through several passes of it.
    const std::string command =
        "LOOP_SECONDS=12 PODCAST_SECONDS=120 " MAKE_MEDIA " '" + dir.string() + "' 2>&1";
    const std::string out = run(command);
    auto live = demo::read_loop(read_file(dir / "live/vod.m3u8"));
    auto radio = demo::read_loop(read_file(dir / "radio/vod.m3u8"));
    if (!live || !radio || !fs::exists(dir / "podcast.mp3")) {
      error_ = "ffmpeg did not make the media: " + out;
      return;
    }
    live_ = *live;
    radio_ = *radio;
  }
  static Media& instance() {
    static Media media;
    return media;
  }

  TempDir dir_{"zarvo-media"};
  std::vector<demo::LoopSegment> live_, radio_;
  std::string error_;
};

// Takes a part of the screen into a PNG file.
void capture(const Geometry& area, const fs::path& png) {
  run("import -silent -window root -crop " + std::to_string(area.width) + "x" +
      std::to_string(area.height) + "+" + std::to_string(area.x) + "+" + std::to_string(area.y) +
      " +repage '" + png.string() + "' 2>/dev/null");
}

// Mean brightness, 0 (black) to 1 (white).
double mean_brightness(const fs::path& png) {
  return std::atof(run("convert '" + png.string() + "' -format '%[fx:mean]' info:").c_str());
}

class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Media::made_error(), "");
    auto& server = service_.routes();
    // A loaded machine can leave the client's reading of a segment or of the player script
    // stalled for seconds; the server's default of 5 s would cut it off mid-way.
    server.set_read_timeout(60, 0);
    server.set_write_timeout(60, 0);
    server.set_file_extension_and_mimetype_mapping("mp3", "audio/mpeg");
    // The channels have been on the air for a while: the window is full from the first request.
    for (const char* channel : {"live", "radio"}) {
      serve_live_channel(server, channel, Media::dir() / channel, Media::loop(channel), on_air_);
    }
    // The episode comes at ten times its bit rate, as over a real network: a seek ahead of
    // what has arrived needs a range request.
    server.Get("/podcast.mp3", [this](const httplib::Request& req, httplib::Response& res) {
      {
        // Noted on arrival: the service's log has a request only once its answer is complete.
        std::lock_guard lock(mutex_);
        podcast_ranges_.push_back(req.has_header("Range") ? req.get_header_value("Range") : "");
      }
      auto episode = std::make_shared<std::string>(read_file(Media::dir() / "podcast.mp3"));
      res.set_header("Accept-Ranges", "bytes");
      res.set_content_provider(
          episode->size(), "audio/mpeg",
          [episode](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            std::this_thread::sleep_for(100ms);
            return sink.write(episode->data() + offset, std::min<std::size_t>(length, 8000));
          });
    });
    server.Get("/hls.min.js", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(read_file(HLS_JS), "application/javascript");
    });
    server.Post("/state", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      state_ = json::parse(req.body, nullptr, false);
      res.set_content("", "text/plain");
    });
    service_.start();
  }

  // Starts the client on the player page for `what` (live, radio, podcast).
  ClientProcess start(std::string_view what, const EnvChanges& env = {}) {
    // The client opens its compiled-in start page "/"; a redirect names what to play.
    service_.routes().Get(
        "/", [what = std::string(what)](const httplib::Request& req, httplib::Response& res) {
          if (!req.has_param("play")) {
            res.set_redirect("/?play=" + what);
            return;
          }
          res.set_content(read_file(PLAYER_PAGE), "text/html");
        });
    return ClientProcess(MIRV_MEDIA, home_.path(), env);
  }

  std::vector<std::string> podcast_ranges() {
    std::lock_guard lock(mutex_);
    return podcast_ranges_;
  }

  json state() {
    std::lock_guard lock(mutex_);
    return state_;
  }

  // The newest state that satisfies the condition, within the timeout.
  std::optional<json> wait_state(const std::function<bool(const json&)>& condition,
                                 std::chrono::milliseconds timeout) {
    std::optional<json> found;
    eventually(
        [&] {
          json s = state();
          if (s.is_object() && condition(s)) {
            found = s;
          }
          return found.has_value();
        },
        timeout);
    return found;
  }

  // What the service saw, for failure messages.
  std::string seen() const {
    std::string out;
    for (const auto& r : service_.requests()) {
      out += r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query) + "\n";
    }
    return out;
  }

  std::optional<json> wait_playing(std::chrono::milliseconds timeout = 40s) {
    return wait_state([](const json& s) { return s.value("playing", false); }, timeout);
  }

  // The video area on the screen, from the page's layout and the window's position.
  Geometry video_area(const std::string& window, const json& s) {
    const Geometry w = window_geometry(window);
    return Geometry{w.x + s["box"]["x"].get<int>(), w.y + s["box"]["y"].get<int>(),
                    s["box"]["w"].get<int>(), s["box"]["h"].get<int>()};
  }

  Clock::time_point on_air_ = Clock::now();
  TestServer service_{Transport::kDemoCertificate, MEDIA_PORT};
  TempDir home_{"zarvo-home"};
  std::mutex mutex_;
  json state_;
  std::vector<std::string> podcast_ranges_;
};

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

  // Two pictures of the video area a second apart: not black, and not the same. A starved
  // machine may skip the screen's update for a moment; a few pairs are taken before giving up.
  const Geometry area = video_area(*window, s1);
  const fs::path a = home_.path() / "video-a.png", b = home_.path() / "video-b.png";
  long differing = 0;
  for (int pair = 0; pair < 5 && differing <= area.width * area.height / 200; ++pair) {
    capture(area, a);
    std::this_thread::sleep_for(1s);
    capture(area, b);
    differing = differing_pixels(a, b);
  }
  EXPECT_GT(mean_brightness(a), 0.2);
  EXPECT_GT(mean_brightness(b), 0.2);
  EXPECT_GT(differing, area.width * area.height / 200);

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
  std::map<pid_t, pid_t> parent;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string stat = read_file(entry.path() / "stat");
    if (const auto close = stat.rfind(')'); close != std::string::npos) {
      std::istringstream rest(stat.substr(close + 2));
      char state = 0;
      pid_t ppid = 0;
      rest >> state >> ppid;
      parent[std::atoi(entry.path().filename().c_str())] = ppid;
    }
  }
  const auto descends = [&](pid_t pid) {
    while (pid > 1 && pid != root) {
      pid = parent[pid];
    }
    return pid == root;
  };
  std::vector<std::string> values;
  for (const auto& [pid, ppid] : parent) {
    if (pid == root || !descends(pid) ||
        !read_file("/proc/" + std::to_string(pid) + "/comm").starts_with("WebKitWebProces")) {
      continue;
    }
    std::istringstream env(read_file("/proc/" + std::to_string(pid) + "/environ"));
    std::string value;
    for (std::string variable; std::getline(env, variable, '\0');) {
      if (variable.starts_with(name + "=")) {
        value = variable.substr(name.size() + 1);
      }
    }
    values.push_back(value);
  }
  return values;
}

// A live channel left on for hours would otherwise fill the engine's buffers with all that was
// played: the client bounds them through the engine's switch, and a user's own value stays.
TEST_F(PlaybackTest, TheEngineKeepsMinutesOfAStreamAndAUsersOwnLimitStays) {
  const std::string name = "MSE_BUFFER_SAMPLES_EVICTION_THRESHOLD";
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "11250"}, {"30000", "30000"}};
  for (const auto& [given, expected] : cases) {
    SCOPED_TRACE(given.value_or("(unset)"));
    {
      std::lock_guard lock(mutex_);
      state_ = json();  // the previous client's
    }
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
