#pragma once

// The runtime's process failure reports, read into the portable engine recovery.

#include <windows.h>

#include <WebView2.h>

#include <optional>

#include "shell/engine_recovery.h"

namespace zarvo::shell::win32 {

// The failure a report of the runtime stands for. Kinds this build does not know yet are taken
// for helpers: the page goes on, and nothing is done.
[[nodiscard]] EngineFailure engine_failure(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

// Tells, report by report, when the main frame's renderer has been stuck for the whole grace
// period. The runtime repeats its report every few seconds for as long as the renderer does not
// answer and stops once it does, so a break as long as the grace period means it answered in
// between, and a report that comes when the grace period has passed means it still does not.
class UnresponsiveWatch {
 public:
  using Clock = EngineRecovery::Clock;

  // One report, at `now`; true when the renderer has not answered for the grace period.
  [[nodiscard]] bool reported(Clock::time_point now);
  // A new document, or a recovery: whatever was stuck is gone.
  void reset() { since_.reset(); }

 private:
  std::optional<Clock::time_point> since_;
  Clock::time_point last_{};
};

}  // namespace zarvo::shell::win32
