#include "shell/win32/icon.h"

#include <cstdint>
#include <vector>

namespace zarvo::shell::win32 {

// A 32-bit top-down DIB in BGRA order with a matching mask: what the system draws icons from.
HICON make_icon(const config::Icon& icon) {
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != icon.width * icon.height * 4) {
    return nullptr;
  }
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(icon.width);
  header.bV5Height = -static_cast<LONG>(icon.height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  HBITMAP color = ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                     &bits, nullptr, 0);
  ::ReleaseDC(nullptr, screen);
  if (color == nullptr) {
    return nullptr;
  }
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
    out[i + 0] = icon.rgba[i + 2];
    out[i + 1] = icon.rgba[i + 1];
    out[i + 2] = icon.rgba[i + 0];
    out[i + 3] = icon.rgba[i + 3];
  }
  const std::vector<std::uint8_t> mask_bits(((icon.width + 15) / 16) * 2 * icon.height, 0);
  HBITMAP mask = ::CreateBitmap(static_cast<int>(icon.width), static_cast<int>(icon.height), 1, 1,
                                mask_bits.data());
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON handle = ::CreateIconIndirect(&info);
  ::DeleteObject(color);
  if (mask != nullptr) {
    ::DeleteObject(mask);
  }
  return handle;
}

}  // namespace zarvo::shell::win32
