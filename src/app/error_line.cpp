#include "app/error_line.h"

#include "app/queued_writer.h"
#include "update/exchange/shown_text.h"

namespace zarvo::app {

std::string update_failure_line(const update::UpdateError& error) {
  // The quoted parts of an error are escaped where they are quoted; this catches whatever else
  // the server or the system put into the text, so the line cannot steer a terminal.
  return std::string(kUpdateFailurePrefix) + update::without_controls(error.message()) + "\n";
}

namespace {

constexpr std::size_t kQueuedBytes = 64 * 1024;

}  // namespace

void queue_for_stderr(std::string_view text) {
  if (!has_stderr()) {
    return;
  }
  // Never destroyed: its thread may be in a write that never ends when the process does.
  static auto* const writer = new QueuedWriter(&write_to_stderr, kQueuedBytes);
  writer->offer(text);
}

void write_bridge_line(std::string_view line) {
  queue_for_stderr("[ZARVO TV] " + std::string(line) + "\n");
}

}  // namespace zarvo::app
