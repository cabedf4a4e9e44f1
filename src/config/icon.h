#pragma once

// The window icon, drawn in code so that the window and the package show one picture.

#include <cstdint>
#include <vector>

namespace zarvo::config {

// An image of 8-bit red, green, blue and alpha per pixel, rows from the top, straight alpha.
struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// The window icon: a rounded square with a pink-red to orange gradient, a white "TV" and a small
// white ring holding a red dot near the upper-right corner, drawn SIZE × SIZE pixels. The same
// drawing gives the window its icon and the installed package its menu icons, so both show one
// picture.
Icon draw_icon(std::uint32_t size);

// The 32 × 32 window icon.
Icon draw_default_icon();

}  // namespace zarvo::config
