#include "update/package/blake2b.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::update {
namespace {

std::vector<std::byte> random_bytes(std::size_t size, std::mt19937_64& random) {
  std::vector<std::byte> bytes(size);
  for (auto& byte : bytes) {
    byte = static_cast<std::byte>(random());
  }
  return bytes;
}

std::array<unsigned char, Blake2b512::kSize> sodium_digest(std::span<const std::byte> bytes) {
  std::array<unsigned char, Blake2b512::kSize> digest{};
  EXPECT_EQ(crypto_generichash(digest.data(), digest.size(),
                               reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                               nullptr, 0),
            0);
  return digest;
}

// The platform may hash with another library than the one that signs and checks the legacy form
// and the whole-package check (libsodium); their digests must be the same bytes. The lengths sit
// around the hash's 128-byte block, whose last one is compressed differently, and around the
// download's 64 KiB slots; each is hashed whole, and in pieces that fall on and across the blocks.
TEST(Blake2b512, GivesLibsodiumsDigestByteForByte) {
  ASSERT_GE(sodium_init(), 0);
  const struct {
    std::string_view name;
    std::size_t size;
  } cases[] = {
      {"nothing", 0},
      {"one byte", 1},
      {"a block but one byte", 127},
      {"one block", 128},
      {"a block and one byte", 129},
      {"64 KiB but one byte", 64 * 1024 - 1},
      {"64 KiB and one byte", 64 * 1024 + 1},
      {"1 MiB and 3 bytes", (1u << 20) + 3},
  };
  constexpr std::array<std::size_t, 5> kPieceLengths = {1, 127, 128, 129, 4096};
  const auto seed = std::random_device{}();
  SCOPED_TRACE("content drawn with seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  for (const auto& c : cases) {
    const auto bytes = random_bytes(c.size, random);
    const auto expected = sodium_digest(bytes);

    Blake2b512 whole;
    whole.update(bytes);
    EXPECT_EQ(whole.finish(), expected) << c.name << ", in one piece";

    Blake2b512 pieces;
    std::span<const std::byte> rest(bytes);
    for (std::size_t turn = 0; !rest.empty(); ++turn) {
      const std::size_t length = std::min(rest.size(), kPieceLengths[turn % kPieceLengths.size()]);
      pieces.update(rest.first(length));
      rest = rest.subspan(length);
    }
    pieces.update({});
    EXPECT_EQ(pieces.finish(), expected) << c.name << ", in pieces";
  }
}

}  // namespace
}  // namespace zarvo::update
