#pragma once

// The extra CA of demo and test builds, checked against a server's certificate on Windows.

#include <string>
#include <string_view>
#include <vector>

namespace zarvo::shell::win32 {

// Whether a server's certificate, with the issuers it sent, chains to one of the authorities of
// `extra_ca_pem` and is otherwise valid for `host`: what demo and test builds trust besides the
// system's store. Every text is PEM.
[[nodiscard]] bool trusted_by_extra_ca(std::string_view extra_ca_pem, std::string_view leaf_pem,
                                       const std::vector<std::string>& issuer_pems,
                                       std::string_view host);

}  // namespace zarvo::shell::win32
