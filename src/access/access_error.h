#pragma once

// The access layer's one error type.

#include "base/error.h"

namespace zarvo::access {

enum class AccessErrorKind {
  kUnreadable,   // too large, too deep, not JSON, not an object or without a text key: dropped
  kInvalidCall,  // carries a key, but the rest is not a call: answered once the key matches
  kArguments,    // a command's arguments are not what it takes
  kNoChannel,    // the channel asked for is not open
  kNotOpened,    // the desktop did not open an address
};

// Why a page's message or call came to nothing; the message is what the diagnostic line or the
// page's rejection says.
using AccessError = base::Error<AccessErrorKind>;

}  // namespace zarvo::access
