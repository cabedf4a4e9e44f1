#pragma once

// A live HLS channel made from a loop of ready segments: the playlist a live service publishes,
// a window of the newest segments that slides forward with time and starts the loop again after
// its last segment. Each pass through the loop is listed as "pass-N/<segment>" and served with
// its timestamps moved on by N loop lengths, so the channel's clock runs on as a real channel's
// does and the playlist has no discontinuity (a restart of the clock that players handle far
// less well than a steady one).

#include <cstdint>
#include <expected>
#include <filesystem>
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

// The loop's length in the 90 kHz clock of MPEG-TS timestamps: what pass N adds N times.
[[nodiscard]] std::int64_t loop_ticks(const std::vector<LoopSegment>& loop);

// An MPEG-TS segment with every PTS, DTS and PCR moved on by `ticks`, wrapping at 2^33 as the
// clock does. Fails on data that is not whole 188-byte transport packets.
[[nodiscard]] std::expected<std::string, std::string> shift_timestamps(std::string ts,
                                                                       std::int64_t ticks);

// What "pass-N/<segment>" of the live playlist is: the loop's segment of that name, read from
// `folder`, its timestamps moved on by N loop lengths. Only the loop's own segments are served;
// any other name is an error.
[[nodiscard]] std::expected<std::string, std::string> pass_segment(
    const std::filesystem::path& folder, const std::vector<LoopSegment>& loop, long pass,
    std::string_view uri);

}  // namespace zarvo::demo
