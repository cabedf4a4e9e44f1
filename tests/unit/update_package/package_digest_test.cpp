#include "update/package/package_digest.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "support/threads.h"

namespace zarvo::update {
namespace {

using zarvo::testing::thread_count;
using zarvo::testing::thread_count_down_to;

// More than the hand-over between the threads holds at once, and not a whole number of its slots.
constexpr std::size_t kPackageSize = (1u << 20) + 3;

// Bytes that differ from one position to the next, so that a piece hashed twice, dropped or out
// of order changes the digest.
std::vector<std::byte> package_of(std::size_t size) {
  std::vector<std::byte> bytes(size);
  std::uint32_t state = 12345;
  for (auto& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::byte>(state >> 16);
  }
  return bytes;
}

std::array<unsigned char, PackageDigest::kSize> digest_in_one_call(
    std::span<const std::byte> bytes) {
  std::array<unsigned char, PackageDigest::kSize> digest{};
  EXPECT_EQ(crypto_generichash(digest.data(), digest.size(),
                               reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                               nullptr, 0),
            0);
  return digest;
}

TEST(PackageDigest, IsTheDigestOfThePiecesInOrderHoweverTheyAreCut) {
  ASSERT_GE(sodium_init(), 0);
  // Each case cuts the package into pieces of these lengths, taken in turn until it is all added.
  const struct {
    std::string_view name;
    std::size_t size;
    std::vector<std::size_t> lengths;
  } cases[] = {
      {"nothing at all", 0, {1}},
      {"one piece larger than the hand-over", kPackageSize, {kPackageSize}},
      {"libcurl's writes of 16 KiB", kPackageSize, {16 * 1024}},
      {"pieces across the slots, empty ones among them", kPackageSize, {65537, 0, 1, 4093}},
      {"single bytes", 70'000, {1}},
  };
  for (const auto& c : cases) {
    const auto package = package_of(c.size);
    PackageDigest digest;
    const std::size_t threads_with_digest = thread_count();
    std::span<const std::byte> rest(package);
    for (std::size_t turn = 0; !rest.empty(); ++turn) {
      const std::size_t length = std::min(rest.size(), c.lengths[turn % c.lengths.size()]);
      digest.add(rest.first(length));
      rest = rest.subspan(length);
    }
    EXPECT_EQ(digest.finish(), digest_in_one_call(package)) << c.name;
    EXPECT_EQ(thread_count_down_to(threads_with_digest - 1), threads_with_digest - 1)
        << c.name << ": the hashing thread is joined";
  }
}

// A digest dropped before finish(), as a failed download drops it, stops its thread and joins it
// wherever the hand-over stands: no thread is left waiting for pieces that never come, or hashing
// a ring that is gone.
TEST(PackageDigest, DroppedMidwayLeavesNoThreadBehind) {
  const auto package = package_of(4 * kPackageSize);
  const struct {
    std::string_view name;
    std::size_t added;
  } cases[] = {
      {"before the first piece", 0},
      {"inside the first slot", 100},
      {"after more than every slot holds, the hash still behind", package.size()},
  };
  for (const auto& c : cases) {
    std::size_t threads_with_digest = 0;
    {
      PackageDigest digest;
      threads_with_digest = thread_count();
      digest.add(std::span(package).first(c.added));
    }
    EXPECT_EQ(thread_count_down_to(threads_with_digest - 1), threads_with_digest - 1) << c.name;
  }
}

}  // namespace
}  // namespace zarvo::update
