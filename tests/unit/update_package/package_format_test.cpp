#include "update/package/package_format.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace zarvo::update {
namespace {

using std::string_view_literals::operator""sv;

TEST(PackageFormat, RecognisedByFirstBytes) {
  // The sv suffix keeps the literal's full length, so the zero in the second MZ row is counted and
  // that input has four bytes, not three.
  const struct {
    std::string_view bytes;
    PackageFormat kind;
  } cases[] = {
      {"PK\x03\x04rest"sv, PackageFormat::kZip},
      {"PK\x05\x06"sv, PackageFormat::kZip},
      {"PK\x07\x08"sv, PackageFormat::kZip},
      {"PK00PK\x03\x04"sv, PackageFormat::kZip},
      {"MZ"sv, PackageFormat::kNsis},
      {"MZ\x90\x00"sv, PackageFormat::kNsis},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, PackageFormat::kMsi},
  };
  for (const auto& c : cases) {
    auto kind = recognise_package(testing::bytes_of(c.bytes));
    ASSERT_TRUE(kind) << c.bytes;
    EXPECT_EQ(*kind, c.kind) << c.bytes;
  }
}

TEST(PackageFormat, RefusesAnythingElse) {
  // Several rows stop one byte short of an accepted form: "PK00PK\x03" has seven bytes where the
  // accepted one has eight.
  const std::string_view cases[] = {
      ""sv,           "M"sv,           "PK\x03"sv,
      "PK\x01\x02"sv, "PK00PK\x03"sv,  "\xD0\xCF\x11\xE0\xA1\xB1\x1A"sv,
      "ELF"sv,        "#!/bin/sh\n"sv,
  };
  for (const auto bytes : cases) {
    auto kind = recognise_package(testing::bytes_of(bytes));
    ASSERT_FALSE(kind) << bytes;
    EXPECT_EQ(kind.error().message(), "invalid updater binary format");
  }
}

}  // namespace
}  // namespace zarvo::update
