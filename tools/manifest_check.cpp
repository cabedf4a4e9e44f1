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

#include "update/exchange/manifest.h"
#include "update/package/minisign.h"
#include "update/package/release_binding.h"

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
  // Each signature as a client that finds it under its key reads it: verified, and a trusted
  // comment that names a release must name this version and that key. The dynamic form names no
  // key, so there only the version is held to.
  struct Offer {
    std::string signature;
    std::optional<std::string> platform_key;
  };
  std::vector<Offer> offers;
  if (manifest->platforms) {
    for (const auto& [key, entry] : *manifest->platforms) {
      offers.push_back({entry.signature, key});
    }
  } else {
    offers.push_back({manifest->signature.value_or(""), std::nullopt});
  }
  const std::string& package = *files[1];
  const std::string public_key = to_base64(*files[2]);
  const std::string version = manifest->version.to_string();
  for (const Offer& offer : offers) {
    auto comment = zarvo::update::verified_trusted_comment(
        std::as_bytes(std::span(package.data(), package.size())), offer.signature, public_key);
    if (!comment) {
      return refused(comment.error().message());
    }
    std::vector<std::string> keys;
    if (offer.platform_key) {
      keys.push_back(*offer.platform_key);
    } else if (auto claim = zarvo::update::read_release_claim(*comment); claim && *claim) {
      keys = (*claim)->platforms;
    }
    auto bound = zarvo::update::check_release_binding(*comment, version, keys,
                                                      zarvo::update::BindingRule::kWhenPresent);
    if (!bound) {
      return refused(bound.error().message());
    }
  }
  return 0;
}
