// Standard base64 of signatures and public keys.
#include <sodium.h>

#include <string>

#include "support.h"
#include "update/package/base64.h"

using namespace zarvo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = text_of(data, size);
  const auto decoded = zarvo::update::base64_decode(text);
  if (!decoded) {
    require(decoded.error().kind() == zarvo::update::UpdateError::Kind::kBase64,
            "a refused text is a base64 error");
    return 0;
  }
  // The decoder is strict, so only the canonical encoding of the bytes is accepted.
  std::string encoded(sodium_base64_encoded_len(decoded->size(), sodium_base64_VARIANT_ORIGINAL),
                      '\0');
  sodium_bin2base64(encoded.data(), encoded.size(),
                    reinterpret_cast<const unsigned char*>(decoded->data()), decoded->size(),
                    sodium_base64_VARIANT_ORIGINAL);
  encoded.pop_back();  // the terminating NUL
  require(encoded == text, "an accepted text is the canonical encoding of what it decodes to");
  return 0;
}
