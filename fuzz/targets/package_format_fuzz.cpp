// Recognition of a downloaded package by its first bytes.
#include <span>

#include "support.h"
#include "update/package/package_format.h"

using namespace zarvo::update;
using namespace zarvo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto kind = recognise_package(std::as_bytes(std::span(data, size)));
  const std::string_view text = text_of(data, size);
  if (!kind) {
    // Compares the whole error with the one invalid_format() makes, not only its kind.
    require(kind.error() == UpdateError::invalid_format(), "an unknown package is refused");
  } else if (*kind == PackageFormat::kZip) {
    // An input shorter than two bytes fails this test, so calling it a zip would abort.
    require(text.starts_with("PK"), "a zip archive begins with PK");
  } else if (*kind == PackageFormat::kNsis) {
    require(text.starts_with("MZ"), "an executable begins with MZ");
  } else {
    // Covers whatever format is neither zip nor NSIS, by length alone.
    require(size >= 8, "an installer package has its 8-byte signature");
  }
  return 0;
}
