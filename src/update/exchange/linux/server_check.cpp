// libcurl on Linux is built on OpenSSL, which checks the chain against the system's bundle (and
// the extra authorities) and the host name during every handshake itself: nothing to add.
#include "update/exchange/server_check.h"

namespace zarvo::update {

struct ServerCheck::State {};

std::optional<ServerCheck> ServerCheck::make(const HttpClientOptions&) {
  return ServerCheck(std::make_unique<State>());
}

ServerCheck::ServerCheck(std::unique_ptr<State> state) : state_(std::move(state)) {}
ServerCheck::ServerCheck(ServerCheck&&) noexcept = default;
ServerCheck& ServerCheck::operator=(ServerCheck&&) noexcept = default;
ServerCheck::~ServerCheck() = default;

bool ServerCheck::apply_to(CURL*) {
  return true;
}

}  // namespace zarvo::update
