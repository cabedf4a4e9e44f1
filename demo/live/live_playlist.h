#pragma once

// A live HLS channel made from a loop of ready segments: the playlist a live service publishes,
// a window of the newest segments that slides forward with time and starts the loop again after
// its last segment (a discontinuity, since the loop's timestamps restart).

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::demo {

struct LoopSegment {
  std::string uri;
  double seconds = 0;
};

// The segments of a finished (VOD) media playlist, in order. Fails on a playlist without any.
[[nodiscard]] std::expected<std::vector<LoopSegment>, std::string> read_loop(std::string_view m3u8);

struct LiveWindow {
  int segments = 5;  // how many of the newest segments the playlist lists
};

// The live playlist `elapsed` seconds after the channel started: the newest segments that have
// been complete by then, at most `window.segments` of them, numbered from the channel's start.
[[nodiscard]] std::string live_playlist(const std::vector<LoopSegment>& loop, double elapsed,
                                        LiveWindow window = {});

}  // namespace zarvo::demo
