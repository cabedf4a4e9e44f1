#include "app/error_line.h"

#include "update/exchange/shown_text.h"

namespace zarvo::app {

std::string update_failure_line(const update::UpdateError& error) {
  // The quoted parts of an error are escaped where they are quoted; this catches whatever else
  // the server or the system put into the text, so the line cannot steer a terminal.
  return std::string(kUpdateFailurePrefix) + update::without_controls(error.message()) + "\n";
}

void write_bridge_line(std::string_view line) {
  write_to_stderr_at_once("[ZARVO TV] " + std::string(line) + "\n");
}

}  // namespace zarvo::app
