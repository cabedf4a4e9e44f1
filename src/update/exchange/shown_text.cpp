/*
 * Makes outside text fit to quote by walking it one UTF-8 character at a time and escaping what is
 * malformed or acts on a terminal. Both public functions run the same loop, escape_into; they
 * differ in the limit they pass and in whether a cut is marked.
 */
#include "update/exchange/shown_text.h"

#include <cstdint>
#include <optional>

namespace zarvo::update {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;
};

// The well-formed UTF-8 sequence at the front of `text`, if there is one.
std::optional<CodePoint> decode_one(std::string_view text) {
  // Goes through unsigned char because a plain char may be signed, which would break the range
  // tests. `text` must not be empty, as the first byte is read unchecked.
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = at(0);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t lowest = 0;
  if (c < 0x80) {
    return CodePoint{c, 1};
  } else if (c >= 0xC2 && c <= 0xDF) {
    length = 2, value = c & 0x1F, lowest = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3, value = c & 0x0F, lowest = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4, value = c & 0x07, lowest = 0x10000;
  } else {
    // Continuation bytes, 0xC0 and 0xC1 (which could only start overlong forms) and anything above
    // 0xF4 end here.
    return std::nullopt;
  }
  if (text.size() < length) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80) {
      return std::nullopt;
    }
    value = (value << 6) | (at(i) & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below the 0x800 that three
  // bytes must reach.
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  return CodePoint{value, length};
}

// Characters a terminal acts on instead of showing, or that reorder what follows them.
bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void append_byte_escape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

void append_code_point_escape(std::string& out, char32_t c) {
  out += "\\u{";
  bool started = false;
  for (int shift = 20; shift >= 0; shift -= 4) {
    const auto digit = static_cast<unsigned>((c >> shift) & 0xF);
    if (digit != 0 || started || shift < 8) {
      out += kHex[digit];
      started = true;
    }
  }
  out += '}';
}

// Escapes `text` until `limit` characters have been written; returns how many bytes it read.
std::size_t escape_into(std::string& out, std::string_view text, std::size_t limit) {
  std::size_t read = 0;
  // An escape counts as one character however long its output is.
  for (std::size_t shown = 0; read < text.size() && shown < limit; ++shown) {
    const auto point = decode_one(text.substr(read));
    if (!point) {
      append_byte_escape(out, static_cast<unsigned char>(text[read]));
      // Moves on by a single byte, so a valid character right after a broken sequence is still
      // shown.
      ++read;
      continue;
    }
    if (point->value < 0x80 && is_control(point->value)) {
      append_byte_escape(out, static_cast<unsigned char>(point->value));
    } else if (is_control(point->value)) {
      append_code_point_escape(out, point->value);
    } else {
      out.append(text.substr(read, point->length));
    }
    read += point->length;
  }
  return read;
}

}  // namespace

std::string shown_text(std::string_view text, std::size_t limit) {
  std::string out;
  const std::size_t read = escape_into(out, text, limit);
  // Text that ends exactly at the limit has been read in full and gets no mark.
  if (read < text.size()) {
    out += "… (" + std::to_string(text.size()) + " bytes)";
  }
  return out;
}

std::string without_controls(std::string_view line) {
  std::string out;
  // No character takes less than one byte, so the byte count is a limit that never cuts.
  escape_into(out, line, line.size());
  return out;
}

}  // namespace zarvo::update
