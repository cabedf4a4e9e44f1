// An update endpoint's answer: JSON text read into an update manifest, as the check does.
#include <nlohmann/json.hpp>

#include "support.h"
#include "update/exchange/manifest.h"

using namespace zarvo::update;
using namespace zarvo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // With exceptions turned off, malformed JSON comes back as a discarded value, so that input ends
  // the run below and only well-formed JSON reaches read_manifest.
  const auto json = nlohmann::json::parse(text_of(data, size), nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) {
    return 0;
  }
  const auto manifest = read_manifest(json);
  if (!manifest) {
    require(manifest.error().kind() == UpdateError::Kind::kManifest &&
                !manifest.error().message().empty(),
            "a refused manifest is one manifest error with its text");
    return 0;
  }
  require(Version::parse(manifest->version.to_string()).has_value(),
          "the offered version prints as a valid version");
  // Without a platforms table the manifest has to name its one package itself. When the table is
  // there, this check asks nothing of url and signature.
  if (!manifest->platforms) {
    require(manifest->url.has_value() && manifest->signature.has_value(),
            "the dynamic form carries both url and signature");
  }
  return 0;
}
