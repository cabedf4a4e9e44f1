#pragma once

// The system's own check of the update server's certificate, before a request goes out.

#include <curl/curl.h>

#include <memory>
#include <optional>

#include "update/exchange/http_client.h"

namespace zarvo::update {

// The operating system's own check of the server's certificate, made on a connection once it is
// up and before a request goes out on it: the chain built by the system and checked with its
// policy for TLS servers, host name included, whatever the TLS library did during the handshake.
// One implementation per platform; where the TLS library's check is already that, it adds
// nothing.
class ServerCheck {
 public:
  // For a transfer with these options: the extra authorities are trusted besides the system's
  // roots, and the certificate switches relax what they name. None when the extra authorities
  // cannot be read.
  [[nodiscard]] static std::optional<ServerCheck> make(const HttpClientOptions& options);

  ServerCheck(ServerCheck&&) noexcept;
  ServerCheck& operator=(ServerCheck&&) noexcept;
  ~ServerCheck();

  // Makes the transfer run the check before each request; a server that fails it ends the
  // transfer the way a failed handshake does. False when the handle refuses. This object must
  // outlive the transfer.
  [[nodiscard]] bool apply_to(CURL* easy);

  struct State;

 private:
  explicit ServerCheck(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace zarvo::update
