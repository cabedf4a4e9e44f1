// Package verification with an arbitrary signature text and public key.
#include <span>

#include "minisign.h"
#include "support.h"
#include "update/package/minisign.h"

using namespace zarvo::update;
using namespace zarvo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The package is a view into the fuzzer's buffer, while key and signature are strings of their
  // own. An input with fewer than two NUL bytes after the mode byte leaves the package empty.
  const VerifyInput in = split_verify_input(text_of(data, size));
  const auto verified =
      verify_package(std::as_bytes(std::span(in.package)), in.signature, in.public_key);
  if (!verified) {
    // An error of some other kind breaks the property.
    const auto kind = verified.error().kind();
    require(kind == UpdateError::Kind::kBase64 || kind == UpdateError::Kind::kSignatureText ||
                kind == UpdateError::Kind::kSignature,
            "a refusal is a base64, signature-text or signature error");
  }
  return 0;
}
