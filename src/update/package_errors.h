/*
 * Builds UpdateError values that pair a kind with a text for the user or the log. The general
 * builders take a finished text, while the narrower ones add a prefix or supply a fixed sentence
 * and go through a general one, so archive and signature failures each get their kind in one
 * place.
 */
#pragma once

#include <string>
#include <string_view>

#include "update/update_error.h"

// Builders for the errors of the package download, its verification and its installation.
namespace zarvo::update {

inline UpdateError io_error(std::string text) {
  return {UpdateError::Kind::kIo, std::move(text)};
}

inline UpdateError base64_error(std::string text) {
  return {UpdateError::Kind::kBase64, std::move(text)};
}

inline UpdateError archive_error(std::string text) {
  return {UpdateError::Kind::kArchive, std::move(text)};
}

// The reason is copied into the new text, so a view into a library's error buffer may be released
// once this returns.
inline UpdateError invalid_archive(std::string_view reason) {
  return archive_error("invalid Zip archive: " + std::string(reason));
}

inline UpdateError unsupported_archive(std::string_view reason) {
  return archive_error("unsupported Zip archive: " + std::string(reason));
}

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

// Status 404 with the reason "Not Found" gives "`Download request failed with status: 404 Not
// Found`", backticks included.
inline UpdateError download_status_error(long status, std::string_view reason) {
  return {UpdateError::Kind::kNetwork,
          "`Download request failed with status: " + std::to_string(status) + " " +
              std::string(reason) + "`"};
}

}  // namespace zarvo::update
