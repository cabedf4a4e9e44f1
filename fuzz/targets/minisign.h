#pragma once

// The layout of a minisign verification input for the fuzzer: one mode byte, then the public key,
// the signature and the package, separated by NUL bytes. Mode 'r' takes the key and signature as
// their decoded texts and base64-encodes them first, so the line parser is reached directly;
// mode 'b' passes them on as they are.

#include <sodium.h>

#include <string>
#include <string_view>

namespace zarvo::fuzz {

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

struct VerifyInput {
  std::string public_key;
  std::string signature;
  std::string_view package;
};

inline VerifyInput split_verify_input(std::string_view input) {
  VerifyInput out;
  if (input.empty()) {
    return out;
  }
  const bool raw = input.front() == 'r';
  input.remove_prefix(1);
  const std::size_t a = input.find('\0');
  const std::size_t b = a == std::string_view::npos ? a : input.find('\0', a + 1);
  std::string_view key = input.substr(0, a);
  std::string_view signature =
      a == std::string_view::npos ? std::string_view{} : input.substr(a + 1, b - a - 1);
  out.package = b == std::string_view::npos ? std::string_view{} : input.substr(b + 1);
  out.public_key = raw ? base64(key) : std::string(key);
  out.signature = raw ? base64(signature) : std::string(signature);
  return out;
}

inline std::string join_verify_input(char mode, std::string_view key, std::string_view signature,
                                     std::string_view package) {
  std::string out(1, mode);
  out.append(key).append(1, '\0').append(signature).append(1, '\0').append(package);
  return out;
}

}  // namespace zarvo::fuzz
