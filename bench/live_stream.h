#pragma once

// The live channel as the playback benchmarks serve it: a page that plays the 720p30 H.264/AAC
// HLS channel through MSE with hls.js and reports, every second, its playback quality and how
// much of the stream the engine keeps around the playing position.

#include <filesystem>
#include <mutex>

#include "support/https_server.h"

namespace zarvo::bench {

// Makes the channel's stream into `media` with ffmpeg: a 20 s loop of ready segments, so that no
// encoder runs beside the players. False, said on standard error, when it could not.
bool make_live_media(const std::filesystem::path& media);

class StreamService {
 public:
  // `media` holds the loop that `make-media live` wrote; port 0 picks a free one.
  StreamService(const std::filesystem::path& media, int port);

  struct Quality {
    double t = 0;  // the video's current time, s
    long frames = 0, dropped = 0;
    double behind = 0, ahead = 0;  // buffered before and after the current time, s
  };
  Quality quality();
  void reset();
  std::string url() const;

 private:
  std::mutex mutex_;
  Quality quality_;
  testing::TestServer server_;  // last: it stops before what its routes use goes
};

}  // namespace zarvo::bench
