#include <gtest/gtest.h>

#include "config/icon.h"

namespace zarvo::config {
namespace {

struct Pixel {
  int r, g, b, a;
};

Pixel at(const Icon& icon, int x, int y) {
  const auto* p = &icon.rgba[(y * icon.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(DefaultIcon, Is32By32Rgba) {
  const Icon icon = draw_default_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  EXPECT_EQ(icon.rgba.size(), 4096u);
}

TEST(DefaultIcon, RoundedTransparentCornersAndOpaqueBody) {
  const Icon icon = draw_default_icon();
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) {
    EXPECT_EQ(at(icon, x, y).a, 0) << x << "," << y;
  }
  EXPECT_EQ(at(icon, 16, 3).a, 255);
  EXPECT_EQ(at(icon, 3, 16).a, 255);
}

TEST(DefaultIcon, GradientRunsFromPinkRedToOrange) {
  const Icon icon = draw_default_icon();
  const Pixel upper_left = at(icon, 3, 3);
  const Pixel lower_right = at(icon, 29, 29);
  EXPECT_GT(upper_left.r, 200);
  EXPECT_GT(upper_left.b, upper_left.g);  // pink: blue above green
  EXPECT_GT(lower_right.r, 200);
  EXPECT_GT(lower_right.g, 100);  // orange: green well above blue
  EXPECT_LT(lower_right.b, 30);
}

TEST(DefaultIcon, WhiteLettersAndRingWithRedDot) {
  const Icon icon = draw_default_icon();
  const Pixel t_bar = at(icon, 10, 13);  // the bar of the T
  EXPECT_EQ(t_bar.r + t_bar.g + t_bar.b, 3 * 255);
  const Pixel dot = at(icon, 25, 7);
  EXPECT_GT(dot.r, 200);
  EXPECT_LT(dot.g, 60);
  const Pixel ring = at(icon, 25, 3);
  EXPECT_GT(ring.g, 200);
  EXPECT_GT(ring.b, 200);
}

// The menu icons are the window icon drawn at other sizes: the same picture at each, so a point
// of the 32 × 32 layout lands on the same part of the picture at every size.
TEST(IconSizes, EverySizeShowsTheSamePicture) {
  const Icon reference = draw_default_icon();
  for (const std::uint32_t size : {16u, 24u, 32u, 48u, 64u, 128u, 256u, 512u}) {
    SCOPED_TRACE(size);
    const Icon icon = draw_icon(size);
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    ASSERT_EQ(icon.rgba.size(), std::size_t{size} * size * 4);
    const auto scaled = [&](double x, double y) {
      return at(icon, static_cast<int>(x * size / 32), static_cast<int>(y * size / 32));
    };
    EXPECT_EQ(at(icon, 0, 0).a, 0);
    EXPECT_EQ(at(icon, size - 1, size - 1).a, 0);
    const Pixel body = scaled(16.5, 3.5);
    EXPECT_EQ(body.a, 255);
    EXPECT_GT(body.r, 200);
    const Pixel dot = scaled(25, 7);
    EXPECT_GT(dot.r, 200);
    EXPECT_LT(dot.g, 60);
    if (size >= 32) {  // below that the strokes are thinner than a pixel
      const Pixel t_stem = scaled(10, 20);
      EXPECT_EQ(t_stem.r + t_stem.g + t_stem.b, 3 * 255);
      const Pixel ring = scaled(25, 3);
      EXPECT_GT(ring.g, 200);
      EXPECT_GT(ring.b, 200);
    }
  }
}

}  // namespace
}  // namespace zarvo::config
