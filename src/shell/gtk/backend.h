#pragma once

#include <webkit2/webkit2.h>

#include <expected>
#include <memory>
#include <vector>

#include "shell/app_state.h"
#include "shell/shell_error.h"

namespace zarvo::shell::gtk {

// What the backend keeps per application.
struct Backend {
  int open_windows = 0;
  int exit_code = 0;
  std::vector<GtkWindow*> windows;
};

// Creates one window with its web view, as the entry describes it.
[[nodiscard]] std::expected<void, ShellError> create_window(AppState& state,
                                                            const config::WindowEntry& entry);

}  // namespace zarvo::shell::gtk
