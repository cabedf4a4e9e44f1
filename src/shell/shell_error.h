#pragma once

// The shell's error type.

#include <string>

namespace zarvo::shell {

// A failure of the window shell; the description is what start-up reports.
struct ShellError {
  enum class Kind {
    kPluginSettings,   // a service could not read its settings
    kWindowCreation,   // a window or its web view could not be made
    kDataFolder,       // the web view's data folder could not be created
    kInvalidProxyUrl,  // proxyUrl names an unsupported scheme
    kThread,           // a thread could not be started
  };
  Kind kind;
  std::string description;
};

}  // namespace zarvo::shell
