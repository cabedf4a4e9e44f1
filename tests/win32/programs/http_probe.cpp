// Fetches one URL with the updater's HTTP client, as an update check does:
//   http_probe URL [--extra-ca FILE] [--accept-invalid-certs] [--accept-invalid-hostnames]
// --extra-ca trusts the PEM authorities of FILE besides the system's, as demo and test builds
// do. Prints "status N" and exits 0, or prints the error's text and exits 1; 2 for a wrong
// command line.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "update/exchange/http_client.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(
        "usage: http_probe URL [--extra-ca FILE] [--accept-invalid-certs] "
        "[--accept-invalid-hostnames]\n",
        stderr);
    return 2;
  }
  zarvo::update::HttpClientOptions options;
  options.https_only = true;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--extra-ca" && i + 1 < argc) {
      std::ifstream in(argv[++i], std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[i]);
        return 2;
      }
      options.extra_ca_pem.assign(std::istreambuf_iterator<char>(in), {});
    } else if (arg == "--accept-invalid-certs") {
      options.accept_invalid_certs = true;
    } else if (arg == "--accept-invalid-hostnames") {
      options.accept_invalid_hostnames = true;
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  const auto head = zarvo::update::http_get(
      argv[1], "application/json", options,
      [](const zarvo::update::HttpResponseHead&) { return true; },
      [](std::span<const std::byte>) { return true; });
  if (!head) {
    std::printf("%s\n", head.error().message().c_str());
    return 1;
  }
  std::printf("status %ld\n", head->status);
  return 0;
}
