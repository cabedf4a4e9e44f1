#pragma once

// The update check run against one endpoint, for the fault tests.

#include <expected>
#include <optional>
#include <string>

#include "update/exchange/checker.h"

namespace zarvo::update {

// The check's result for one endpoint, as a Windows NSIS build at 1.14.0 with the tests' CA asks
// it. `insecure_allowed` is the updater setting that permits plain http.
[[nodiscard]] std::expected<std::optional<PendingUpdate>, UpdateError> check_at(
    const std::string& url, bool insecure_allowed = false);

}  // namespace zarvo::update
