#pragma once

// The extra certificate authority of demo and test builds, for the HTTP client.

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace zarvo::update {

// The certificate authorities that demo and test builds trust besides the system's, made ready for
// the TLS library libcurl is built on; one implementation per platform.
class ExtraTrust {
 public:
  // None when the text holds no certificate or a damaged one.
  [[nodiscard]] static std::optional<ExtraTrust> from_pem(const std::string& pem);

  // Makes the transfer trust them as well as the system's store; false when the handle refuses.
  // This object must outlive the transfer.
  [[nodiscard]] bool apply_to(CURL* easy) const;

  struct State;

 private:
  explicit ExtraTrust(std::shared_ptr<const State> state) : state_(std::move(state)) {}
  std::shared_ptr<const State> state_;
};

}  // namespace zarvo::update
