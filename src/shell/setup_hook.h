#pragma once

// The program's hook into start-up, apart from the application so that its state can hold one.

#include <expected>
#include <functional>

#include "shell/shell_error.h"

namespace zarvo::shell {

class Application;

// Called once on the main thread when the event loop is ready and the windows exist.
using SetupHook = std::function<std::expected<void, ShellError>(Application&)>;

}  // namespace zarvo::shell
