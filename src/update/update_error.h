#pragma once

#include <string>
#include <string_view>

namespace zarvo::update {

// A failure anywhere in the self-update; converts to its fixed message text.
class UpdateError {
 public:
  enum class Kind {
    kNoEndpoints,
    kInsecureEndpoint,
    kIo,
    kExtractPath,
    kUrl,
    kHttp,
    kManifest,
    kNoManifest,
    kFallbackPlatforms,
    kNetwork,
    kBase64,
    kSignatureText,
    kSignature,
    kInvalidFormat,
    kArchive,
    kNothingToInstall,
    kInsecureTransport,
    kUnboundPackage,
  };

  UpdateError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  operator std::string_view() const { return message_; }

  friend bool operator==(const UpdateError&, const UpdateError&) = default;

  static UpdateError no_endpoints() {
    return {Kind::kNoEndpoints, "Updater does not have any endpoints set."};
  }
  static UpdateError insecure_endpoint() {
    return {Kind::kInsecureEndpoint,
            "The configured updater endpoint must use a secure protocol like `https`."};
  }
  static UpdateError extract_path() {
    return {Kind::kExtractPath, "Failed to determine updater package extract path."};
  }
  static UpdateError no_manifest() {
    return {Kind::kNoManifest, "Could not fetch a valid release JSON from the remote"};
  }
  static UpdateError invalid_format() {
    return {Kind::kInvalidFormat, "invalid updater binary format"};
  }
  static UpdateError nothing_to_install() {
    return {Kind::kNothingToInstall, "binary for the current target not found in the archive"};
  }

 private:
  Kind kind_;
  std::string message_;
};

}  // namespace zarvo::update
