#pragma once

// The service of the playback tests: a live H.264/AAC HLS channel through Media Source Extensions
// with hls.js, a live radio stream and a podcast episode, served over HTTPS on loopback, and the
// player page, which posts its state to the service twice a second. The media is made with
// ffmpeg when the suite starts; the live playlist slides forward while the tests run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/desktop.h"
#include "support/files.h"
#include "support/https_server.h"
#include "support/live_channel.h"
#include "support/processes.h"
#include "support/tools.h"

namespace zarvo::testing {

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
inline void capture(const Geometry& area, const fs::path& png) {
  run("import -silent -window root -crop " + std::to_string(area.width) + "x" +
      std::to_string(area.height) + "+" + std::to_string(area.x) + "+" + std::to_string(area.y) +
      " +repage '" + png.string() + "' 2>/dev/null");
}

// Mean brightness, 0 (black) to 1 (white).
inline double mean_brightness(const fs::path& png) {
  return std::atof(run("convert '" + png.string() + "' -format '%[fx:mean]' info:").c_str());
}

// Whether the picture in the area moves: two pictures a second apart differ in more than a
// two-hundredth of their pixels. A starved machine may skip the screen's update for a moment; a
// few pairs are taken before giving up. The pictures are left in `a` and `b`.
inline bool picture_moves(const Geometry& area, const fs::path& a, const fs::path& b) {
  long differing = 0;
  for (int pair = 0; pair < 5 && differing <= area.width * area.height / 200; ++pair) {
    capture(area, a);
    std::this_thread::sleep_for(1s);
    capture(area, b);
    differing = differing_pixels(a, b);
  }
  return differing > area.width * area.height / 200;
}

// What a test may do to each answer for the player page: the request, the response and the page.
using PageHook = std::function<void(const httplib::Request&, httplib::Response&, std::string&)>;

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
    // The client opens its compiled-in start page "/"; a redirect names what to play.
    server.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
      std::string what;
      PageHook hook;
      {
        std::lock_guard lock(mutex_);
        what = what_;
        hook = page_hook_;
      }
      if (!req.has_param("play")) {
        res.set_redirect("/?play=" + what);
        return;
      }
      std::string page = read_file(PLAYER_PAGE);
      if (hook) {
        hook(req, res, page);
      }
      res.set_content(page, "text/html");
    });
    service_.start();
  }

  // Starts the client on the player page for `what` (live, radio, podcast).
  ClientProcess start(std::string_view what, const EnvChanges& env = {}) {
    {
      std::lock_guard lock(mutex_);
      what_ = what;
    }
    return ClientProcess(MIRV_MEDIA, home_.path(), env);
  }

  // Lets a test change the player page and the answer for each load of it.
  void change_page(PageHook hook) {
    std::lock_guard lock(mutex_);
    page_hook_ = std::move(hook);
  }

  std::vector<std::string> podcast_ranges() {
    std::lock_guard lock(mutex_);
    return podcast_ranges_;
  }

  json state() {
    std::lock_guard lock(mutex_);
    return state_;
  }

  // Forgets the page's state, to tell the next page's from the last one's.
  void forget_state() {
    std::lock_guard lock(mutex_);
    state_ = json();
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
  std::string what_;
  PageHook page_hook_;
};

}  // namespace zarvo::testing
