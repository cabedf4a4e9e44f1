#pragma once

// The running application: the handle the program passes around, and the run itself.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/app_context.h"
#include "shell/page_messages.h"
#include "shell/service.h"
#include "shell/setup_hook.h"
#include "shell/shell_error.h"

namespace zarvo::shell {

struct AppState;
class Application;

// Cheap, clonable, thread-safe reference to the running application.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppState> state) : state_(std::move(state)) {}

  const AppContext& context() const;
  const config::AppConfig& config() const { return context().config(); }
  const config::PackageInfo& package() const;
  const std::string& bridge_key() const;

  // Runs work on the main thread, from any thread. Returns at once.
  void run_on_main(std::function<void()> work) const;

  // Has the shell write what it keeps in memory to disk, as it does before a normal exit, and
  // waits for it. The windows stay open, so the program can run on afterwards. Not from the
  // main thread.
  void prepare_for_exit() const;

  // The exit that prepare_for_exit() prepared for does not happen after all: the shell takes
  // back what it let go of. Returns at once.
  void resume_after_abandoned_exit() const;

  // Asks the event loop to end; the process then exits with the code.
  void exit(int code) const;

 private:
  std::shared_ptr<AppState> state_;
};

// The running application. Owns the context, the services and the windows.
class Application {
 public:
  explicit Application(std::shared_ptr<AppState> state) : state_(std::move(state)) {}
  Application(Application&&) noexcept = default;
  Application& operator=(Application&&) noexcept = default;

  AppHandle handle() const { return AppHandle(state_); }

  // Enters the event loop on the main thread and never returns: the process exits with status 0
  // when the last window has closed.
  [[noreturn]] void run() &&;

 private:
  std::shared_ptr<AppState> state_;
};

// Creates one window with its web view, as the entry describes it: the portable plan, then the
// backend's window. On the main thread; run() does it for every entry marked for creation.
[[nodiscard]] std::expected<void, ShellError> create_window(AppState& state,
                                                            const config::WindowEntry& entry);

}  // namespace zarvo::shell
