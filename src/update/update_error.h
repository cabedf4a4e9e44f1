#pragma once

// The self-update's one error type.

#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace zarvo::update {

enum class UpdateErrorKind {
  kNoEndpoints,
  kIo,
  kExtractPath,
  kUrl,
  kHttp,
  // The HTTP client could not be set up: no other endpoint would fare better.
  kClientSetup,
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

// A failure anywhere in the self-update, with its fixed message text. The builders of the texts
// that do not vary are here; the rest are below.
class UpdateError : public base::Error<UpdateErrorKind> {
 public:
  using Error::Error;

  static UpdateError no_endpoints() {
    return {Kind::kNoEndpoints, "Updater does not have any endpoints set."};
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
};

// A manifest that cannot be used, with the reason: a field, a version or a date that is wrong.
inline UpdateError manifest_error(std::string text) {
  return {UpdateError::Kind::kManifest, std::move(text)};
}

// The errors of the package download, its verification and its installation.

inline UpdateError io_error(std::string text) {
  return {UpdateError::Kind::kIo, std::move(text)};
}

inline UpdateError base64_error(std::string text) {
  return {UpdateError::Kind::kBase64, std::move(text)};
}

inline UpdateError archive_error(std::string text) {
  return {UpdateError::Kind::kArchive, std::move(text)};
}

// Shares its kind with unsupported_archive, so only the prefix of the text tells a malformed
// archive from an unsupported one.
inline UpdateError invalid_archive(std::string_view reason) {
  return archive_error("invalid Zip archive: " + std::string(reason));
}

inline UpdateError unsupported_archive(std::string_view reason) {
  return archive_error("unsupported Zip archive: " + std::string(reason));
}

// The four functions below go through this one, so a bad encoding, an unsupported algorithm, a
// different key and a failed verification all carry kSignature and differ in text only.
inline UpdateError signature_error(std::string text) {
  return {UpdateError::Kind::kSignature, std::move(text)};
}

inline UpdateError invalid_minisign_encoding() {
  return signature_error("Invalid encoding in minisign data");
}

inline UpdateError unsupported_signature_algorithm() {
  return signature_error("This signature algorithm is not supported by this implementation");
}

inline UpdateError different_signing_key() {
  return signature_error("The signature was created with a different key than the one provided");
}

inline UpdateError signature_mismatch() {
  return signature_error("The signature verification failed");
}

// The backticks are part of the message: status 404 with reason "Not Found" ends in "status: 404
// Not Found`". An empty reason leaves a space before the closing backtick. The kind is kNetwork,
// not kHttp.
inline UpdateError download_status_error(long status, std::string_view reason) {
  return {UpdateError::Kind::kNetwork,
          "`Download request failed with status: " + std::to_string(status) + " " +
              std::string(reason) + "`"};
}

}  // namespace zarvo::update
