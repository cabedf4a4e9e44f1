#pragma once

// What a web view does when its engine's processes die or hang, decided portably.

#include <chrono>
#include <deque>
#include <string_view>

namespace zarvo::shell {

// An engine process under a web view that died or stopped answering, as a backend learns of it.
enum class EngineFailure {
  // The browser process, which owns the view: the view is gone for good and must be made again.
  kBrowserExited,
  // The process that renders the main frame ended: a crash, an out-of-memory kill, a signal.
  kRendererExited,
  // The main frame's renderer has not answered for the whole grace period.
  kRendererUnresponsive,
  // Only a child frame's renderer ended; the page around it still runs.
  kFrameRendererExited,
  // A helper of the engine (GPU, network, utility): the engine starts it again itself.
  kHelperExited,
};

// What the host does about a failure.
enum class Recovery {
  kNothing,
  // Load the address the view showed again, in the same view with everything it had.
  kReload,
  // Make the engine and the view again as at start-up, then load the address it showed.
  kRecreate,
  // The engine keeps dying: stop trying and show the client's own error page, which the
  // viewer's reload key leaves for one more try. After a browser exit the host still has to
  // make the view again to show it on.
  kErrorPage,
};

// How long a renderer may go without answering before it is ended. The engines call a renderer
// unresponsive after a few seconds without an answer to input; a healthy page that runs a long
// task (a big parse, a slow decoder start on a loaded two-core machine) answers again well within
// this, while a page stuck in a loop never does.
inline constexpr std::chrono::seconds kUnresponsiveGrace{10};

// Within this many failures in this long the engine is taken to die of the page itself.
inline constexpr int kFailuresBeforeGivingUp = 3;
inline constexpr std::chrono::seconds kFailureWindow{60};

// The text of the error page shown once recovery stops.
inline constexpr std::string_view kEngineFailedText =
    "페이지를 표시하는 엔진이 거듭 멈췄습니다. F5 키를 누르면 다시 시도합니다.";

// Decides, failure by failure, how a web view recovers, and stops a loop of deaths: each
// failure that ends the page counts; the one that makes kFailuresBeforeGivingUp within
// kFailureWindow gives the error page instead. Older failures are forgotten, so a long-running
// client that meets one now and then always recovers.
class EngineRecovery {
 public:
  using Clock = std::chrono::steady_clock;

  [[nodiscard]] Recovery decide(EngineFailure failure, Clock::time_point now);

 private:
  std::deque<Clock::time_point> recent_;
};

}  // namespace zarvo::shell
