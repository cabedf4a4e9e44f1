/*
 * Compares the leading bytes with fixed signatures, zip forms first, then the executable, then the
 * compound file. Nothing after the signature is looked at, so a match does not show that the
 * package is complete or valid.
 */
#include "update/package/package_format.h"

#include <array>
#include <cstdint>

namespace zarvo::update {
namespace {

template <std::size_t N>
bool starts_with(std::span<const std::byte> bytes, const std::array<std::uint8_t, N>& magic) {
  // Input shorter than the signature is no match, so empty input ends in the invalid format error.
  if (bytes.size() < N) {
    return false;
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::uint8_t>(bytes[i]) != magic[i]) {
      return false;
    }
  }
  return true;
}

constexpr std::array<std::uint8_t, 4> kZipLocalHeader = {'P', 'K', 0x03, 0x04};
constexpr std::array<std::uint8_t, 4> kZipEmpty = {'P', 'K', 0x05, 0x06};
constexpr std::array<std::uint8_t, 4> kZipSpanned = {'P', 'K', 0x07, 0x08};
// The '0's are characters (0x30), so no four-byte zip signature above matches this start.
constexpr std::array<std::uint8_t, 8> kZipSpannedMarker = {'P', 'K', '0',  '0',
                                                           'P', 'K', 0x03, 0x04};
constexpr std::array<std::uint8_t, 2> kExecutable = {'M', 'Z'};
// The general compound file signature, which old Office documents share: kMsi tells the container,
// not its content.
constexpr std::array<std::uint8_t, 8> kCompoundFile = {0xD0, 0xCF, 0x11, 0xE0,
                                                       0xA1, 0xB1, 0x1A, 0xE1};

}  // namespace

std::expected<PackageFormat, UpdateError> recognise_package(std::span<const std::byte> bytes) {
  if (starts_with(bytes, kZipLocalHeader) || starts_with(bytes, kZipEmpty) ||
      starts_with(bytes, kZipSpanned) || starts_with(bytes, kZipSpannedMarker)) {
    return PackageFormat::kZip;
  }
  if (starts_with(bytes, kExecutable)) {
    return PackageFormat::kNsis;
  }
  if (starts_with(bytes, kCompoundFile)) {
    return PackageFormat::kMsi;
  }
  return std::unexpected(UpdateError::invalid_format());
}

}  // namespace zarvo::update
