#pragma once

// The version this runtime reports: the one in its version resource, which the loader reads.
// Each runtime folder of the tests holds a build of the stand-in with a version of its own.

#include <string_view>

namespace zarvo::standin {

[[nodiscard]] std::string_view browser_version();

}  // namespace zarvo::standin
