// Filling an endpoint template with the running version. The first line is the endpoint, the rest
// the version text (which reaches the URL from the package information, but may hold anything).
#include "config/url.h"
#include "support.h"
#include "update/exchange/endpoint.h"
#include "update/exchange/version.h"

using namespace zarvo;
using namespace zarvo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [endpoint_text, version] = split_line(text_of(data, size));
  const std::string encoded = update::encode_version(version);
  for (const char c : encoded) {
    const auto b = static_cast<unsigned char>(c);
    require(b >= 0x20 && b < 0x7f && c != '+', "the encoded version is printable ASCII without +");
  }
  const auto endpoint = config::Url::parse(endpoint_text);
  if (!endpoint) {
    return 0;
  }
  const update::BuildConstants builds[] = {
      {"windows", "x86_64", update::PackageKind::kNsis},
      {"linux", "aarch64", update::PackageKind::kNone},
  };
  for (const auto& build : builds) {
    const auto filled = update::fill_endpoint(*endpoint, version, build);
    if (filled && update::Version::parse(version)) {
      // The check fills in its own version, whose text holds no placeholder of its own. (Other
      // text is filled as written: a "{{arch}}" inside it is replaced in turn.)
      require(filled->str().find("{{target}}") == std::string::npos &&
                  filled->str().find("%7B%7Barch%7D%7D") == std::string::npos,
              "no placeholder survives filling");
    } else if (!filled) {
      require(filled.error().kind() == update::UpdateError::Kind::kUrl,
              "a bad result is the URL error");
    }
  }
  return 0;
}
