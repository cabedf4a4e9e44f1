// Publishes the demo service's live channels: for each channel folder given, rewrites its
// live.m3u8 from the loop in vod.m3u8 twice a second until stopped. The web server serves the
// folder as it is; a reader never sees a half-written playlist (write, then rename).

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "live_playlist.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: live_writer CHANNEL_DIR...\n";
    return 2;
  }
  struct Channel {
    fs::path dir;
    std::vector<zarvo::demo::LoopSegment> loop;
  };
  std::vector<Channel> channels;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(fs::path(argv[i]) / "vod.m3u8");
    std::stringstream text;
    text << in.rdbuf();
    auto loop = zarvo::demo::read_loop(text.str());
    if (!loop) {
      std::cerr << "live_writer: " << argv[i] << ": " << loop.error() << "\n";
      return 1;
    }
    channels.push_back({argv[i], std::move(*loop)});
  }
  // The channel has been on the air for a while already: a full window from the first request.
  constexpr double kOnAirBefore = 12.5;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() +
        kOnAirBefore;
    for (const auto& c : channels) {
      const fs::path tmp = c.dir / ".live.m3u8.tmp";
      std::ofstream(tmp) << zarvo::demo::live_playlist(c.loop, elapsed);
      fs::rename(tmp, c.dir / "live.m3u8");
    }
    std::this_thread::sleep_for(500ms);
  }
}
