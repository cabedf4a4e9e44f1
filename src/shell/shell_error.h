#pragma once

// The shell's one error type.

#include "base/error.h"

namespace zarvo::shell {

enum class ShellErrorKind {
  kPluginSettings,   // a service could not read its settings
  kWindowCreation,   // a window or its web view could not be made
  kNoRuntime,        // no web view runtime that the target version allows (or none at all)
  kDataFolder,       // the web view's data folder could not be created
  kInvalidProxyUrl,  // proxyUrl names an unsupported scheme
  kThread,           // a thread could not be started
};

// A failure of the window shell; the message is what start-up reports.
using ShellError = base::Error<ShellErrorKind>;

}  // namespace zarvo::shell
