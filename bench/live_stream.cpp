/*
 * Serves a prepared recording as a live HLS channel over HTTPS and gathers what the playing page
 * says about its own playback. Once a second the page's script reads the video element and sends
 * the figures as query parameters to /quality. The handler there overwrites one mutex-guarded
 * record, which quality() copies out and reset() clears. make_live_media must have succeeded on
 * the same folder first, because the constructor reads the loop's playlist from it.
 */
#include "live_stream.h"

#include <cstdio>
#include <cstdlib>

#include "host_launch.h"
#include "support/live_channel.h"
#include "support/tools.h"

namespace zarvo::bench {

namespace {

// The channel in a 960×540 video, playing at once with sound.
constexpr const char* kPage = R"(<!doctype html><meta charset="utf-8"><title>live</title>
<body style="margin:0;background:#0a0a0f">
<video id="v" autoplay style="width:960px;height:540px;background:#000"></video>
<script src="/hls.min.js"></script>
<script>
const v = document.getElementById("v");
const hls = new Hls({ liveDurationInfinity: true });
hls.loadSource("/live/live.m3u8");
hls.attachMedia(v);
v.muted = false;
v.play().catch(() => {});
setInterval(() => {
  const q = v.getVideoPlaybackQuality();
  const b = v.buffered;
  const behind = b.length ? v.currentTime - b.start(0) : 0;
  const ahead = b.length ? b.end(b.length - 1) - v.currentTime : 0;
  fetch("/quality?t=" + v.currentTime + "&frames=" + q.totalVideoFrames +
        "&dropped=" + q.droppedVideoFrames + "&behind=" + behind + "&ahead=" + ahead);
}, 1000);
</script>)";

// A missing or non-numeric parameter gives 0, which is what atof returns for text it cannot parse.
double number(const httplib::Request& req, const char* name) {
  return std::atof(req.get_param_value(name).c_str());
}

}  // namespace

bool make_live_media(const std::filesystem::path& media) {
  // The assignment in front of the command sets LOOP_SECONDS for that one run, not for the
  // benchmark's own environment.
  const std::string make =
      std::string("LOOP_SECONDS=20 " ZARVO_BENCH_MAKE_MEDIA " '") + media.string() + "' live";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "ffmpeg could not make the stream\n");
    return false;
  }
  return true;
}

StreamService::StreamService(const std::filesystem::path& media, int port)
    : server_(testing::Transport::kDemoCertificate, port) {
  auto& routes = server_.routes();
  routes.set_read_timeout(60, 0);
  routes.set_write_timeout(60, 0);
  testing::serve_live_channel(routes, "live", media / "live",
                              *demo::read_loop(testing::read_file(media / "live/vod.m3u8")),
                              Clock::now());
  routes.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kPage, "text/html");
  });
  routes.Get("/hls.min.js", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(testing::read_file(ZARVO_BENCH_HLS_JS), "application/javascript");
  });
  routes.Get("/quality", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    // frames and dropped are running totals of the video element, so a caller wanting a rate
    // subtracts two readings: 1800 then 3600 means 1800 frames in between.
    quality_ = Quality{number(req, "t"), static_cast<long>(number(req, "frames")),
                       static_cast<long>(number(req, "dropped")), number(req, "behind"),
                       number(req, "ahead")};
    res.set_content("", "text/plain");
  });
  // Started only once the routes are registered, so an early request cannot miss one.
  server_.start();
}

// All fields are zero until the first report, so waiting for t > 1 also waits for the page to
// load.
StreamService::Quality StreamService::quality() {
  std::lock_guard lock(mutex_);
  return quality_;
}

// A page that is still open fills the record again with its next report, within about a second.
void StreamService::reset() {
  std::lock_guard lock(mutex_);
  quality_ = {};
}

std::string StreamService::url() const {
  return server_.url("/");
}

}  // namespace zarvo::bench
