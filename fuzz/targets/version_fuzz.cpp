// Semantic versions as an update manifest offers them.
#include "support.h"
#include "update/exchange/version.h"

using zarvo::update::Version;
using namespace zarvo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without a line break the second text is empty, and the first is still checked alone.
  const auto [first, second] = split_line(text_of(data, size));
  const auto a = Version::parse(first);
  if (a) {
    // The canonical text reads back as the same version.
    const auto again = Version::parse(a->to_string());
    // Checks value and text separately: printing must keep the version, and printing again must
    // change nothing.
    require(again.has_value() && *again == *a && again->to_string() == a->to_string(),
            "a parsed version prints as text that parses back to it");
  }
  const auto b = Version::parse(second);
  if (a && b) {
    // Compares in both directions, so that a < b has to come with b > a.
    const auto ab = *a <=> *b;
    const auto ba = *b <=> *a;
    require((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0), "the order is antisymmetric");
    // Two versions whose printed texts differ anywhere must therefore not compare equal.
    require((ab == 0) == (a->to_string() == b->to_string()),
            "versions are equal exactly when their canonical texts are");
  }
  return 0;
}
