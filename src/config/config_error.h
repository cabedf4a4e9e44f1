#pragma once

// The configuration's one error type.

#include "base/error.h"

namespace zarvo::config {

enum class ConfigErrorKind {
  kUrl,               // not an absolute URL
  kSetting,           // a setting is missing, of the wrong type, doubled or of no known value
  kInsecureEndpoint,  // an updater endpoint without https while the switch for it is off
};

// A setting that cannot be used as written; the message is the reason.
using ConfigError = base::Error<ConfigErrorKind>;

}  // namespace zarvo::config
