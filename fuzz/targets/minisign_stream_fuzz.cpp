// The same verification fed piece by piece, as a download delivers the package, must reach the
// same verdict as the check over the whole package: the same error text, or the same trusted
// comment. The first byte of the input chooses how the package is cut; the rest is a minisign
// verification input.
#include <algorithm>
#include <cstdint>
#include <span>

#include "minisign.h"
#include "support.h"
#include "update/package/minisign.h"

using namespace zarvo::update;
using namespace zarvo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  std::uint32_t cut = data[0];
  const VerifyInput in = split_verify_input(text_of(data + 1, size - 1));
  const auto package = std::as_bytes(std::span(in.package));

  const auto whole = verified_trusted_comment(package, in.signature, in.public_key);

  PackageVerifier verifier(in.signature, in.public_key);
  for (std::size_t at = 0; at < package.size();) {
    // Pieces of 0 to 299 bytes, so that they fall on and across the hash's 128-byte blocks.
    cut = cut * 1103515245u + 12345u;
    const std::size_t length = std::min<std::size_t>((cut >> 8) % 300, package.size() - at);
    verifier.add(package.subspan(at, length));
    at += length;
  }
  const auto streamed = verifier.finish(package);

  require(whole.has_value() == streamed.has_value(), "both accept or both refuse");
  if (whole) {
    require(*whole == *streamed, "the same trusted comment");
  } else {
    require(whole.error().kind() == streamed.error().kind() &&
                whole.error().message() == streamed.error().message(),
            "the same error");
  }
  return 0;
}
