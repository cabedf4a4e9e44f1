/*
 * Packs square RGBA images into one icon file: a 6-byte header, a 16-byte directory entry per
 * image, then the encoded images in the same order. ico_file checks an image before encoding it,
 * so both encoders can index rgba as width × height × 4 bytes without checks of their own.
 * Directory and data grow side by side in two strings, because an entry needs the length of its
 * encoded image and the offset where it starts.
 */
#include "packaging/windows/ico.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace zarvo::packaging {
namespace {

void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

void put32_big(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += static_cast<char>((v >> shift) & 0xff);
  }
}

// A bitmap as an icon image holds it: the header with twice the height (image and mask), the
// rows bottom-up in blue, green, red, alpha, then the 1-bit mask, all clear: the alpha says it.
std::string bitmap_image(const config::Icon& icon) {
  const std::uint32_t w = icon.width;
  const std::uint32_t h = icon.height;
  // Mask rows are padded to whole 32-bit words: a width of 20 takes 51 / 32 * 4 = 4 bytes, a width
  // of 48 takes 79 / 32 * 4 = 8.
  const std::uint32_t mask_row = (w + 31) / 32 * 4;
  std::string out;
  put32(out, 40);
  put32(out, w);
  put32(out, h * 2);
  put16(out, 1);   // planes
  put16(out, 32);  // bits per pixel
  put32(out, 0);   // uncompressed
  put32(out, w * h * 4 + mask_row * h);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  // Compares before it decrements, so the unsigned counter visits h - 1 down to 0 and then stops;
  // a test for row >= 0 would never fail.
  for (std::uint32_t row = h; row-- > 0;) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* p = &icon.rgba[(std::size_t{row} * w + x) * 4];
      out += static_cast<char>(p[2]);
      out += static_cast<char>(p[1]);
      out += static_cast<char>(p[0]);
      out += static_cast<char>(p[3]);
    }
  }
  out.append(std::size_t{mask_row} * h, '\0');
  return out;
}

void png_chunk(std::string& out, std::string_view type, std::string_view data) {
  // The length counts the data alone, while the checksum covers type and data together, which is
  // why body joins the two.
  put32_big(out, static_cast<std::uint32_t>(data.size()));
  std::string body(type);
  body += data;
  out += body;
  put32_big(out, static_cast<std::uint32_t>(
                     crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// An 8-bit RGBA PNG, each row unfiltered.
std::string png_image(const config::Icon& icon) {
  std::string raw;
  // The extra byte per row is the filter type, 0 for unfiltered.
  raw.reserve((std::size_t{icon.width} * 4 + 1) * icon.height);
  for (std::uint32_t row = 0; row < icon.height; ++row) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(&icon.rgba[std::size_t{row} * icon.width * 4]),
               std::size_t{icon.width} * 4);
  }
  // Starts as the worst-case size for the buffer; compress2 overwrites it with the length actually
  // used, and the resize below cuts the rest off.
  uLongf packed_size = compressBound(raw.size());
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9) != Z_OK) {
    throw std::runtime_error("zlib could not compress the icon");
  }
  packed.resize(packed_size);

  std::string header;
  put32_big(header, icon.width);
  put32_big(header, icon.height);
  header += "\x08\x06";    // 8 bits, RGBA
  // Appended by count, since a zero byte inside the literal above would end the string there.
  header.append(3, '\0');  // deflate, adaptive filtering, no interlace
  std::string out = "\x89PNG\r\n\x1a\n";
  png_chunk(out, "IHDR", header);
  png_chunk(out, "IDAT", packed);
  png_chunk(out, "IEND", {});
  return out;
}

}  // namespace

std::string ico_file(std::span<const config::Icon> images) {
  std::string directory;
  std::string data;
  put16(directory, 0);
  put16(directory, 1);  // icon
  put16(directory, static_cast<std::uint32_t>(images.size()));
  // Image data starts behind the header and the whole directory: nine images give 6 + 16 * 9 =
  // 150.
  const std::uint32_t first = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const config::Icon& icon : images) {
    if (icon.width != icon.height || icon.width == 0 || icon.width > 256 ||
        icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
      throw std::invalid_argument("an icon image is square, 1 to 256 pixels wide, in RGBA");
    }
    const std::string image = icon.width == 256 ? png_image(icon) : bitmap_image(icon);
    directory += static_cast<char>(icon.width & 0xff);  // 256 is written as 0
    directory += static_cast<char>(icon.height & 0xff);
    directory += '\0';  // no palette
    directory += '\0';
    put16(directory, 1);
    put16(directory, 32);
    put32(directory, static_cast<std::uint32_t>(image.size()));
    // Uses the size of data before this image is appended, so it must stay ahead of the append
    // below.
    put32(directory, first + static_cast<std::uint32_t>(data.size()));
    data += image;
  }
  return directory + data;
}

}  // namespace zarvo::packaging
