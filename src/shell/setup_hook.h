#pragma once

// The program's hook into start-up, apart from the application so that its state can hold one.

#include <expected>
#include <functional>
#include <string>

namespace zarvo::shell {

class Application;

// Called once on the main thread when the event loop is ready and the windows exist.
using SetupHook = std::function<std::expected<void, std::string>(Application&)>;

}  // namespace zarvo::shell
