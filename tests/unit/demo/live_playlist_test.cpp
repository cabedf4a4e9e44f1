// The demo's live channel: the sliding playlist that hls.js follows in the playback tests.

#include <gtest/gtest.h>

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

TEST_P(LivePlaylist, SlidesAndMarksEachNewPassThroughTheLoop) {
  EXPECT_EQ(live_playlist(kLoop, GetParam().elapsed, LiveWindow{3}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Timeline, LivePlaylist,
    ::testing::Values(
        // Nothing is complete yet: an empty live playlist, not an ended one.
        Case{1.9,
             "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n"
             "#EXT-X-DISCONTINUITY-SEQUENCE:0\n"},
        Case{4.0,
             "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n"
             "#EXT-X-DISCONTINUITY-SEQUENCE:0\n"
             "#EXTINF:2.000000,\nseg-0.ts\n#EXTINF:2.000000,\nseg-1.ts\n"},
        // The loop starts again after 5.5 s: a discontinuity inside the window.
        Case{9.6,
             "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:2\n"
             "#EXT-X-DISCONTINUITY-SEQUENCE:0\n"
             "#EXTINF:1.500000,\nseg-2.ts\n#EXT-X-DISCONTINUITY\n#EXTINF:2.000000,\nseg-0.ts\n"
             "#EXTINF:2.000000,\nseg-1.ts\n"},
        // The first listed segment opens the second pass: its discontinuity is counted.
        Case{16.5,
             "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:6\n"
             "#EXT-X-DISCONTINUITY-SEQUENCE:2\n"
             "#EXTINF:2.000000,\nseg-0.ts\n#EXTINF:2.000000,\nseg-1.ts\n"
             "#EXTINF:1.500000,\nseg-2.ts\n"},
        // Later passes keep counting.
        Case{3 * 5.5 + 4.0,
             "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:8\n"
             "#EXT-X-DISCONTINUITY-SEQUENCE:2\n"
             "#EXTINF:1.500000,\nseg-2.ts\n#EXT-X-DISCONTINUITY\n#EXTINF:2.000000,\nseg-0.ts\n"
             "#EXTINF:2.000000,\nseg-1.ts\n"}));

}  // namespace
}  // namespace zarvo::demo
