/*
 * Plays timed sequences of engine failures into EngineRecovery and checks the answer to each:
 * reload, recreate, error page or nothing. An answer depends on the failures before it, so the
 * steps of a case run in order on one object. The time is passed in with each failure, so a case
 * spanning minutes runs without waiting.
 */
#include "shell/engine_recovery.h"

#include <gtest/gtest.h>

#include <vector>

namespace zarvo::shell {
namespace {

using namespace std::chrono_literals;
using F = EngineFailure;
using R = Recovery;

struct Step {
  // Counted from the start of the case, not from the previous step.
  std::chrono::seconds at;
  EngineFailure failure;
  Recovery expected;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

TEST(EngineRecovery, AnswersEachFailureAndStopsALoopOfDeaths) {
  // Deaths count while they are less than a minute old, and the third brings the error page. In
  // the sliding case, the death at 0 s is exactly a minute old at 60 s and drops out, leaving 40
  // and 60: a reload. At 61 s the deaths at 40, 60 and 61 make three, hence the error page.
  const Case cases[] = {
      {"a renderer death reloads, a browser death makes the engine again",
       {{0s, F::kRendererExited, R::kReload}, {1s, F::kBrowserExited, R::kRecreate}}},
      {"a renderer that stays stuck is reloaded like a dead one",
       {{0s, F::kRendererUnresponsive, R::kReload}}},
      {"frames and helpers are left to the engine and never count",
       {{0s, F::kFrameRendererExited, R::kNothing},
        {1s, F::kHelperExited, R::kNothing},
        {2s, F::kRendererExited, R::kReload},
        {3s, F::kHelperExited, R::kNothing},
        {4s, F::kFrameRendererExited, R::kNothing},
        {5s, F::kRendererExited, R::kReload}}},
      {"the third death within a minute gives the error page, of any kind",
       {{0s, F::kRendererExited, R::kReload},
        {10s, F::kRendererUnresponsive, R::kReload},
        {20s, F::kBrowserExited, R::kErrorPage}}},
      {"a death after the error page, within the minute, gives it again",
       {{0s, F::kRendererExited, R::kReload},
        {1s, F::kRendererExited, R::kReload},
        {2s, F::kRendererExited, R::kErrorPage},
        {30s, F::kRendererExited, R::kErrorPage},
        {59s, F::kRendererExited, R::kErrorPage}}},
      {"deaths a minute apart or more always recover",
       {{0s, F::kRendererExited, R::kReload},
        {30s, F::kRendererExited, R::kReload},
        {90s, F::kRendererExited, R::kReload},
        {150s, F::kRendererExited, R::kReload},
        {210s, F::kBrowserExited, R::kRecreate}}},
      {"the window slides: the oldest death leaves it at exactly a minute",
       {{0s, F::kRendererExited, R::kReload},
        {40s, F::kRendererExited, R::kReload},
        {60s, F::kRendererExited, R::kReload},
        {61s, F::kRendererExited, R::kErrorPage}}},
      {"a burst long past is forgotten",
       {{0s, F::kRendererExited, R::kReload},
        {1s, F::kRendererExited, R::kReload},
        {2s, F::kRendererExited, R::kErrorPage},
        {3s, F::kRendererExited, R::kErrorPage},
        {200s, F::kRendererExited, R::kReload},
        {201s, F::kBrowserExited, R::kRecreate}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, so deaths of one case do not count in the next.
    EngineRecovery recovery;
    // An arbitrary point far past the clock's epoch; only the differences between steps matter to
    // the expected answers.
    const auto start = EngineRecovery::Clock::time_point{} + 1000h;
    for (const Step& step : c.steps) {
      EXPECT_EQ(recovery.decide(step.failure, start + step.at), step.expected)
          << "at " << step.at.count() << " s";
    }
  }
}

}  // namespace
}  // namespace zarvo::shell
