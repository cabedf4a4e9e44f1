#pragma once

// What the host's environment options object answers, read the way the runtime reads it: each
// version of the options interface asked for by its IID, and every value it gives kept under the
// property's name. A version the object does not answer is "absent"; a getter that fails is
// "failed 0x…".

#include <windows.h>

#include <nlohmann/json.hpp>

namespace zarvo::standin {

nlohmann::json read_options(IUnknown* options);

}  // namespace zarvo::standin
