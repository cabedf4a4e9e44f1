// The demo's live channel: the sliding playlist that hls.js follows in the playback tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "live_playlist.h"

namespace zarvo::demo {
namespace {

const std::vector<LoopSegment> kLoop = {{"seg-0.ts", 2.0}, {"seg-1.ts", 2.0}, {"seg-2.ts", 1.5}};

TEST(ReadLoop, TakesTheSegmentsOfAFinishedPlaylist) {
  auto loop = read_loop(
      "#EXTM3U\r\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.020133,\nseg-0.ts\n#EXTINF:0.5,\n"
      "seg-1.ts\n#EXT-X-ENDLIST\n");
  ASSERT_TRUE(loop.has_value()) << loop.error();
  ASSERT_EQ(loop->size(), 2u);
  EXPECT_EQ((*loop)[0].uri, "seg-0.ts");
  EXPECT_DOUBLE_EQ((*loop)[0].seconds, 2.020133);
  EXPECT_EQ((*loop)[1].uri, "seg-1.ts");
}

TEST(ReadLoop, RefusesWhatCannotBeLooped) {
  for (const char* text : {"#EXTM3U\n#EXT-X-ENDLIST\n", "#EXTM3U\nseg-0.ts\n",
                           "#EXTM3U\n#EXTINF:x,\nseg-0.ts\n", "#EXTM3U\n#EXTINF:0,\nseg-0.ts\n"}) {
    EXPECT_FALSE(read_loop(text).has_value()) << text;
  }
}

struct Case {
  double elapsed;
  const char* expected;
};

class LivePlaylist : public ::testing::TestWithParam<Case> {};

TEST_P(LivePlaylist, SlidesAndNamesThePassOfEachSegment) {
  EXPECT_EQ(live_playlist(kLoop, GetParam().elapsed, LiveWindow{3}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Timeline, LivePlaylist,
    ::testing::Values(
        // Nothing is complete yet: an empty live playlist, not an ended one.
        Case{1.9, "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n"},
        Case{4.0,
             "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n"
             "#EXTINF:2.000000,\npass-0/seg-0.ts\n#EXTINF:2.000000,\npass-0/seg-1.ts\n"},
        // The loop starts again after 5.5 s: the next pass goes on without a discontinuity,
        // its timestamps moved on when it is served.
        Case{9.6,
             "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:2\n"
             "#EXTINF:1.500000,\npass-0/seg-2.ts\n#EXTINF:2.000000,\npass-1/seg-0.ts\n"
             "#EXTINF:2.000000,\npass-1/seg-1.ts\n"},
        Case{3 * 5.5 + 4.0,
             "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:8\n"
             "#EXTINF:1.500000,\npass-2/seg-2.ts\n#EXTINF:2.000000,\npass-3/seg-0.ts\n"
             "#EXTINF:2.000000,\npass-3/seg-1.ts\n"}));

TEST(LoopTicks, IsTheLoopsLengthInTheTransportClock) {
  EXPECT_EQ(loop_ticks(kLoop), 495000);
  EXPECT_EQ(loop_ticks({{"a.ts", 2.020133}}), 181812);
}

// Transport packets as a muxer writes them, with the timestamps to find in them.
std::string packet(std::initializer_list<unsigned char> head) {
  std::string p(188, '\xff');
  std::copy(head.begin(), head.end(), p.begin());
  return p;
}

std::int64_t pes_timestamp(const std::string& ts, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(ts.data() + at);
  return (std::int64_t{p[0] & 0x0e} << 29) | (std::int64_t{p[1]} << 22) |
         (std::int64_t{p[2] & 0xfe} << 14) | (std::int64_t{p[3]} << 7) | (p[4] >> 1);
}

std::int64_t pcr_base(const std::string& ts, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(ts.data() + at);
  return (std::int64_t{p[0]} << 25) | (std::int64_t{p[1]} << 17) | (std::int64_t{p[2]} << 9) |
         (std::int64_t{p[3]} << 1) | (p[4] >> 7);
}

TEST(ShiftTimestamps, MovesEveryClockFieldOnAndLeavesTheRest) {
  // 1: a video PES start with an adaptation field carrying a PCR, PTS and DTS;
  // 2: an audio PES start with a PTS only; 3: the PAT, whose bytes look like nothing of that;
  // 4: a continuation of the video PES (no unit start) whose payload happens to begin 00 00 01.
  const std::string pcr_pts_dts =
      packet({0x47, 0x41, 0x00, 0x30, 0x07, 0x10, 0x00, 0x00, 0x7e, 0x90, 0x7e,
              0x00, 0x00, 0x00, 0x01, 0xe0, 0x00, 0x00, 0x80, 0xc0, 0x0a, 0x31,
              0x00, 0x07, 0xd8, 0x61, 0x11, 0x00, 0x07, 0x92, 0x11});
  const std::string pts_only = packet({0x47, 0x41, 0x01, 0x10, 0x00, 0x00, 0x01, 0xc0, 0x00, 0x00,
                                       0x80, 0x80, 0x05, 0x3f, 0xff, 0xff, 0xff, 0xff});
  const std::string pat = packet({0x47, 0x40, 0x00, 0x10, 0x00, 0x00, 0xb0, 0x0d, 0x00, 0x01});
  const std::string continuation =
      packet({0x47, 0x01, 0x00, 0x11, 0x00, 0x00, 0x01, 0xe0, 0x00, 0x00, 0x80, 0xc0, 0x0a, 0x31});
  const std::string in = pcr_pts_dts + pts_only + pat + continuation;
  ASSERT_EQ(pcr_base(in, 6), 64800);
  ASSERT_EQ(pes_timestamp(in, 21), 126000);
  ASSERT_EQ(pes_timestamp(in, 26), 117000);
  ASSERT_EQ(pes_timestamp(in, 188 + 13), (std::int64_t{1} << 33) - 1);

  auto out = shift_timestamps(in, 1800000);  // 20 s
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(pcr_base(*out, 6), 64800 + 1800000);
  EXPECT_EQ(pes_timestamp(*out, 21), 126000 + 1800000);
  EXPECT_EQ(pes_timestamp(*out, 26), 117000 + 1800000);
  // The 33-bit clock wraps as it does on the air.
  EXPECT_EQ(pes_timestamp(*out, 188 + 13), 1800000 - 1);
  // The prefix bits that say PTS or DTS, and every marker bit, stay as they were.
  EXPECT_EQ((*out)[21] & 0xf1, in[21] & 0xf1);
  EXPECT_EQ((*out)[26] & 0xf1, in[26] & 0xf1);
  EXPECT_EQ((*out)[188 + 13] & 0xf1, in[188 + 13] & 0xf1);
  EXPECT_EQ(out->substr(2 * 188), in.substr(2 * 188));
  EXPECT_EQ(shift_timestamps(*out, -1800000).value(), in);
}

TEST(ShiftTimestamps, RefusesWhatIsNotTransportPackets) {
  EXPECT_FALSE(shift_timestamps(std::string(187, '\x47'), 1).has_value());
  EXPECT_FALSE(shift_timestamps(std::string(188, '\0'), 1).has_value());
  EXPECT_FALSE(shift_timestamps(packet({0x47, 0x40, 0x00, 0x30, 0xbc}), 1).has_value());
}

// A segment made by ffmpeg, moved on by a pass of 4 s, as ffprobe reads it.
TEST(ShiftTimestamps, ASegmentOfTheLoopStartsOnePassLater) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("zarvo-shift-" + std::to_string(::getpid()));
  const std::string make =
      "LOOP_SECONDS=4 '" MAKE_MEDIA "' '" + dir.string() + "' live >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::ifstream in(dir / "live/seg-1.ts", std::ios::binary);
  const std::string segment{std::istreambuf_iterator<char>(in), {}};
  auto shifted = shift_timestamps(segment, 4 * 90000);
  ASSERT_TRUE(shifted.has_value()) << shifted.error();
  std::ofstream(dir / "shifted.ts", std::ios::binary) << *shifted;
  const auto start = [&](const char* name) {
    const std::string probe = "ffprobe -v error -show_entries format=start_time -of csv=p=0 '" +
                              (dir / name).string() + "'";
    FILE* out = ::popen(probe.c_str(), "r");
    char text[64] = {};
    const bool read = out != nullptr && std::fgets(text, sizeof text, out) != nullptr;
    if (out != nullptr) {
      ::pclose(out);
    }
    return read ? std::atof(text) : -1.0;
  };
  const double before = start("live/seg-1.ts");
  EXPECT_GT(before, 1.0);
  EXPECT_NEAR(start("shifted.ts"), before + 4.0, 0.001);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zarvo::demo
