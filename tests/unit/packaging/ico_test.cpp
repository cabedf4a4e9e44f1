#include "packaging/windows/ico.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zarvo::packaging {
namespace {

std::uint32_t le(const std::string& data, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    v = v << 8 | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
  }
  return v;
}

// Decodes an image file of the type ("ico", "png") with gdk-pixbuf; RGBA rows from the top.
std::vector<std::uint8_t> decode(const char* type, const std::string& file, unsigned size) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
  EXPECT_NE(loader, nullptr);
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(file.data()),
                                               file.size(), &error) &&
                       gdk_pixbuf_loader_close(loader, &error);
  std::vector<std::uint8_t> rgba;
  GdkPixbuf* pixbuf = written ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf != nullptr && gdk_pixbuf_get_width(pixbuf) == static_cast<int>(size) &&
      gdk_pixbuf_get_has_alpha(pixbuf)) {
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (unsigned row = 0; row < size; ++row) {
      rgba.insert(rgba.end(), pixels + row * stride, pixels + row * stride + size * 4);
    }
  }
  EXPECT_EQ(error, nullptr) << (error != nullptr ? error->message : "");
  g_clear_error(&error);
  g_object_unref(loader);
  return rgba;
}

// Every image of the file decodes to the drawing at its size: the small ones as bitmaps (bottom-up,
// blue first, with their mask), each sliced out as an .ico of its own; 256 as PNG, which the
// decoder reads only as a PNG file.
TEST(IcoFile, EveryImageDecodesToTheDrawingAtItsSize) {
  std::vector<config::Icon> images;
  for (const unsigned size : kIcoSizes) {
    images.push_back(config::draw_icon(size));
  }
  const std::string ico = ico_file(images);
  ASSERT_EQ(le(ico, 0, 2), 0u);
  ASSERT_EQ(le(ico, 2, 2), 1u);
  ASSERT_EQ(le(ico, 4, 2), images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const unsigned size = kIcoSizes[i];
    SCOPED_TRACE(size);
    const std::string entry = ico.substr(6 + 16 * i, 16);
    EXPECT_EQ(le(entry, 0, 1), size % 256);
    EXPECT_EQ(le(entry, 1, 1), size % 256);
    EXPECT_EQ(le(entry, 6, 2), 32u);
    const std::uint32_t length = le(entry, 8, 4);
    const std::uint32_t offset = le(entry, 12, 4);
    ASSERT_LE(std::uint64_t{offset} + length, ico.size());
    const std::string image = ico.substr(offset, length);
    if (size == 256) {
      ASSERT_TRUE(image.starts_with("\x89PNG\r\n\x1a\n"));
      EXPECT_EQ(decode("png", image, size), images[i].rgba);
      continue;
    }
    std::string single = ico.substr(0, 4) + std::string("\x01\x00", 2) + entry + image;
    single.replace(6 + 12, 4, std::string("\x16\x00\x00\x00", 4));  // the image follows at 22
    EXPECT_EQ(decode("ico", single, size), images[i].rgba);
  }
}

TEST(IcoFile, RefusesImagesAnIconCannotHold) {
  EXPECT_THROW(ico_file(std::vector{config::draw_icon(512)}), std::invalid_argument);
  config::Icon wide = config::draw_icon(32);
  wide.width = 64;
  EXPECT_THROW(ico_file(std::vector{wide}), std::invalid_argument);
}

}  // namespace
}  // namespace zarvo::packaging
