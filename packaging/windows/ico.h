#pragma once

// The Windows icon file (.ico) of the program's own drawing: one image per size, the small ones
// as 32-bit bitmaps with straight alpha, 256 × 256 as PNG, the layout Windows Explorer, the
// shell's shortcuts and the installer's pages expect.

#include <span>
#include <string>

#include "config/icon.h"

namespace zarvo::packaging {

// The sizes of the program's icon file, smallest first.
inline constexpr unsigned kIcoSizes[] = {16, 20, 24, 32, 40, 48, 64, 128, 256};

// The .ico file holding the images in the order given; each is square, 1 to 256 pixels wide.
std::string ico_file(std::span<const config::Icon> images);

}  // namespace zarvo::packaging
