// Writes the window icon, drawn SIZE × SIZE pixels, as a PNG file: the menu icons of the
// installed program.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "config/icon.h"

// Draws the icon at the requested size, wraps its RGBA pixels in a pixbuf and saves that as a PNG.
// It exits with 2 on bad arguments and 1 when saving fails.
int main(int argc, char** argv) {
  unsigned size = 0;
  // A wrong argument count leaves this empty, which fails to parse, so argv[2] is read only when
  // it exists.
  const std::string_view arg = argc == 3 ? argv[1] : "";
  const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), size);
  // The end check refuses trailing text: "48px" parses as 48 but stops at the p.
  if (ec != std::errc() || end != arg.data() + arg.size() || size == 0 || size > 1024) {
    std::fprintf(stderr, "usage: zarvo_icon_png SIZE OUT.png (SIZE from 1 to 1024)\n");
    return 2;
  }
  const std::filesystem::path out = argv[2];
  std::error_code made;
  // A failure here is not reported; if the folder is missing, the save below fails and prints the
  // reason.
  std::filesystem::create_directories(out.parent_path(), made);

  const zarvo::config::Icon icon = zarvo::config::draw_icon(size);
  g_autoptr(GBytes) bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  // Four bytes per pixel with no row padding: a width of 48 gives rows of 192 bytes.
  g_autoptr(GdkPixbuf) pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_autoptr(GError) error = nullptr;
  if (!gdk_pixbuf_save(pixbuf, out.c_str(), "png", &error, "compression", "9", nullptr)) {
    std::fprintf(stderr, "zarvo_icon_png: %s: %s\n", out.c_str(), error->message);
    return 1;
  }
  return 0;
}
