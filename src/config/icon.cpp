/*
 * Draws the program's icon from geometry instead of loading an image. Each pixel is split into a
 * grid of sample points, each point is mapped to the 32-unit layout and given one colour, and the
 * results are averaged into straight-alpha bytes. Because shapes are tested in layout units, the
 * same constants serve other pixel sizes.
 */
#include "config/icon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace zarvo::config {
namespace {

// The picture is laid out on a 32 × 32 grid and sampled at the size asked for.
constexpr int kSize = 32;
constexpr int kSamples = 4;  // per axis, for smooth edges
constexpr double kCornerRadius = 7.0;

// Colour channels run from 0 to 255, but alpha from 0 to 1, so it can weight the colours directly.
struct Rgba {
  double r, g, b, a;
};

// 5 × 7 glyphs, drawn at twice their size.
constexpr std::array<std::string_view, 7> kGlyphT = {"#####", "..#..", "..#..", "..#..",
                                                     "..#..", "..#..", "..#.."};
constexpr std::array<std::string_view, 7> kGlyphV = {"#...#", "#...#", "#...#", "#...#",
                                                     ".#.#.", ".#.#.", "..#.."};
// At this scale a glyph covers 10 × 14 units: the T spans x 5 to 15, the V 17 to 27, and both y 13
// to 27.
constexpr double kGlyphScale = 2.0;
constexpr double kTextTop = 13.0;
constexpr double kGlyphLeftT = 5.0;
constexpr double kGlyphLeftV = 17.0;

constexpr double kRingX = 25.0, kRingY = 7.0;
constexpr double kRingOuter = 4.8, kRingInner = 3.0, kDot = 1.9;

// Measures the distance to the nearest point of the inner square from 7 to 25. The point (1, 1) is
// about 8.5 from (7, 7) and falls outside; (16, 0.5) is 6.5 from (16, 7) and is inside.
bool inside_rounded_square(double x, double y) {
  const double cx = std::clamp(x, kCornerRadius, kSize - kCornerRadius);
  const double cy = std::clamp(y, kCornerRadius, kSize - kCornerRadius);
  return std::hypot(x - cx, y - cy) <= kCornerRadius;
}

bool on_glyph(const std::array<std::string_view, 7>& glyph, double left, double x, double y) {
  // Floor matters left of the glyph: x = 4.5 with left = 5 gives -0.25, which floors to -1, while
  // a plain cast would give column 0.
  const int col = static_cast<int>(std::floor((x - left) / kGlyphScale));
  const int row = static_cast<int>(std::floor((y - kTextTop) / kGlyphScale));
  return col >= 0 && col < 5 && row >= 0 && row < 7 && glyph[row][col] == '#';
}

// The tests run from the topmost shape down, and the first hit wins. Between the dot and the ring,
// radius 1.9 to 3.0, neither test matches and the gradient shows through.
Rgba sample(double x, double y) {
  if (!inside_rounded_square(x, y)) {
    return {0, 0, 0, 0};
  }
  const double ring = std::hypot(x - kRingX, y - kRingY);
  if (ring <= kDot) {
    return {225, 20, 30, 1};
  }
  if (ring >= kRingInner && ring <= kRingOuter) {
    return {255, 255, 255, 1};
  }
  if (on_glyph(kGlyphT, kGlyphLeftT, x, y) || on_glyph(kGlyphV, kGlyphLeftV, x, y)) {
    return {255, 255, 255, 1};
  }
  // Pink-red at the upper left to orange at the lower right.
  const double t = (x + y) / (2.0 * kSize);
  return {255, 45 + t * (150 - 45), 85 * (1 - t), 1};
}

}  // namespace

Icon draw_icon(std::uint32_t size) {
  const int n = static_cast<int>(size);
  const double grid = static_cast<double>(kSize) / n;
  Icon icon{size, size, std::vector<std::uint8_t>(std::size_t{size} * size * 4)};
  for (int py = 0; py < n; ++py) {
    for (int px = 0; px < n; ++px) {
      Rgba sum{0, 0, 0, 0};
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Rgba s =
              sample((px + (sx + 0.5) / kSamples) * grid, (py + (sy + 0.5) / kSamples) * grid);
          // Colours are weighted by alpha so that transparent samples at the rounded corners don't
          // darken the edge.
          sum = {sum.r + s.r * s.a, sum.g + s.g * s.a, sum.b + s.b * s.a, sum.a + s.a};
        }
      }
      const auto out = icon.rgba.begin() + (static_cast<std::ptrdiff_t>(py) * n + px) * 4;
      const double coverage = sum.a / (kSamples * kSamples);
      // A pixel with no covered sample skips the division by zero and keeps its zeroed bytes. With
      // 8 of 16 samples covered, the colour is their average and alpha is 127.5, rounded to 128.
      if (sum.a > 0) {
        out[0] = static_cast<std::uint8_t>(std::lround(sum.r / sum.a));
        out[1] = static_cast<std::uint8_t>(std::lround(sum.g / sum.a));
        out[2] = static_cast<std::uint8_t>(std::lround(sum.b / sum.a));
      }
      out[3] = static_cast<std::uint8_t>(std::lround(coverage * 255));
    }
  }
  return icon;
}

Icon draw_default_icon() {
  return draw_icon(kSize);
}

}  // namespace zarvo::config
