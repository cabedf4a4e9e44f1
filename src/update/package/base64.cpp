#include "update/package/base64.h"

#include <array>
#include <cstdint>
#include <string>

#include "update/update_error.h"

namespace zarvo::update {
namespace {

constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kTable = make_table();

UpdateError invalid_symbol(unsigned char byte, std::size_t offset) {
  return base64_error("Invalid symbol " + std::to_string(byte) + ", offset " +
                      std::to_string(offset) + ".");
}

}  // namespace

std::expected<std::vector<std::byte>, UpdateError> base64_decode(std::string_view text) {
  // The data symbols end where the padding starts; a symbol after a padding character is not
  // padding any more and is reported at the offending "=".
  std::size_t symbols = text.size();
  while (symbols > 0 && text[symbols - 1] == '=') {
    --symbols;
  }
  for (std::size_t i = 0; i < symbols; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (kTable[byte] == kInvalid) {
      return std::unexpected(invalid_symbol(byte, i));
    }
  }
  if (symbols % 4 == 1) {
    return std::unexpected(base64_error("Invalid input length: " + std::to_string(symbols)));
  }
  const std::size_t padding = text.size() - symbols;
  const std::size_t wanted_padding = (4 - symbols % 4) % 4;
  if (padding != wanted_padding) {
    return std::unexpected(base64_error("Invalid padding"));
  }

  std::vector<std::byte> out;
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    accumulator = (accumulator << 6) | kTable[static_cast<unsigned char>(text[i])];
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::byte>((accumulator >> bits) & 0xFF));
    }
  }
  // Bits left over after the last whole byte must be zero, or two texts would decode the same.
  if (bits > 0 && (accumulator & ((1u << bits) - 1)) != 0) {
    const auto last = static_cast<unsigned char>(text[symbols - 1]);
    return std::unexpected(base64_error("Invalid last symbol " + std::to_string(last) +
                                        ", offset " + std::to_string(symbols - 1) + "."));
  }
  return out;
}

}  // namespace zarvo::update
