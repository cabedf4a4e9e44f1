/*
 * Walks UTF-8 text one sequence at a time. utf8_sequence_length classifies the front of the text
 * by its lead byte, and the other three functions loop on its answer, so checking, repair and
 * conversion agree on what is well-formed. Those loops stop at empty text, so a length of 0 inside
 * them means a malformed front.
 */
#include "base/utf8.h"

namespace zarvo::base {

std::size_t utf8_sequence_length(std::string_view text) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // The bounds test runs before the read, so a sequence cut off by the end of the text counts as
  // malformed and is not overread.
  const auto cont = [&](std::size_t i) { return i < text.size() && (b(i) & 0xC0) == 0x80; };
  if (text.empty()) {
    return 0;
  }
  const unsigned char c = b(0);
  if (c < 0x80) {
    return 1;
  }
  if (c >= 0xC2 && c <= 0xDF) {
    return cont(1) ? 2 : 0;
  }
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) {
      return 0;
    }
    if (c == 0xE0 && b(1) < 0xA0) {
      return 0;  // overlong
    }
    if (c == 0xED && b(1) > 0x9F) {
      return 0;  // surrogates
    }
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) {
      return 0;
    }
    if (c == 0xF0 && b(1) < 0x90) {
      return 0;  // overlong
    }
    if (c == 0xF4 && b(1) > 0x8F) {
      return 0;  // above U+10FFFF
    }
    return 4;
  }
  return 0;
}

bool is_utf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = utf8_sequence_length(text);
    if (n == 0) {
      return false;
    }
    text.remove_prefix(n);
  }
  return true;
}

std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t n = utf8_sequence_length(text);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // One byte goes at a time: a truncated E2 82 gives two U+FFFD.
      text.remove_prefix(1);
    } else {
      out.append(text.substr(0, n));
      text.remove_prefix(n);
    }
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t n = utf8_sequence_length(text);
    if (n == 0) {
      out.push_back(u'\uFFFD');
      text.remove_prefix(1);
      continue;
    }
    // The lead byte keeps 7, 5, 4 or 3 bits of the code point; each continuation byte 6.
    const auto lead = static_cast<unsigned char>(text[0]);
    // E2 82 AC has n = 3 and mask 0x0F, giving 0x2, then 0x82, then 0x20AC.
    char32_t cp = n == 1 ? lead : lead & (0xFFu >> (n + 1));
    for (std::size_t i = 1; i < n; ++i) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here, which splits into D83D and DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    text.remove_prefix(n);
  }
  return out;
}

}  // namespace zarvo::base
