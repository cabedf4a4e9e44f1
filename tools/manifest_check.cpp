// Reads an update manifest the way the client reads its update endpoint's answer and, given the
// package and the public key the clients carry, verifies the package's signature the way the
// client does before it installs. The release tool runs it on everything it is about to publish:
// a manifest that every client refuses means that no client updates.
//
// Usage: zarvo-manifest-check MANIFEST [PACKAGE PUBLIC_KEY_FILE]
// Exit status 0 when a client accepts it; 1 with the client's own error text on standard error;
// 2 on misuse or an unreadable file.

#include <sodium.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "update/manifest.h"
#include "update/minisign.h"

namespace {

std::optional<std::string> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    return std::nullopt;
  }
  return bytes;
}

std::string to_base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

int refused(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: zarvo-manifest-check MANIFEST [PACKAGE PUBLIC_KEY_FILE]\n");
    return 2;
  }
  std::vector<std::optional<std::string>> files;
  for (int i = 1; i < argc; ++i) {
    files.push_back(read_file(argv[i]));
    if (!files.back()) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 2;
    }
  }

  const auto json = nlohmann::json::parse(*files[0], nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) {
    return refused("error decoding response body");
  }
  auto manifest = zarvo::update::read_manifest(json);
  if (!manifest) {
    return refused(manifest.error().message());
  }
  if (argc == 2) {
    return 0;
  }

  if (sodium_init() < 0) {
    std::fprintf(stderr, "libsodium could not start\n");
    return 2;
  }
  std::vector<std::string> signatures;
  if (manifest->platforms) {
    for (const auto& [key, entry] : *manifest->platforms) {
      signatures.push_back(entry.signature);
    }
  } else {
    signatures.push_back(manifest->signature.value_or(""));
  }
  const std::string& package = *files[1];
  const std::string public_key = to_base64(*files[2]);
  for (const std::string& signature : signatures) {
    auto verified = zarvo::update::verify_package(
        std::as_bytes(std::span(package.data(), package.size())), signature, public_key);
    if (!verified) {
      return refused(verified.error().message());
    }
  }
  return 0;
}
