#include "shell/engine_recovery.h"

namespace zarvo::shell {

Recovery EngineRecovery::decide(EngineFailure failure, Clock::time_point now) {
  switch (failure) {
    case EngineFailure::kFrameRendererExited:
    case EngineFailure::kHelperExited:
      // The page goes on: a dead frame shows the engine's own sad frame, and helpers come back.
      return Recovery::kNothing;
    case EngineFailure::kBrowserExited:
    case EngineFailure::kRendererExited:
    case EngineFailure::kRendererUnresponsive:
      break;
  }
  while (!recent_.empty() && now - recent_.front() >= kFailureWindow) {
    recent_.pop_front();
  }
  recent_.push_back(now);
  if (recent_.size() > static_cast<std::size_t>(kFailuresBeforeGivingUp)) {
    recent_.pop_front();
  }
  if (recent_.size() >= static_cast<std::size_t>(kFailuresBeforeGivingUp)) {
    return Recovery::kErrorPage;
  }
  return failure == EngineFailure::kBrowserExited ? Recovery::kRecreate : Recovery::kReload;
}

}  // namespace zarvo::shell
