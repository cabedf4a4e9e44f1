/*
 * Checks the condition before the clock, every 50 ms, so that even a zero timeout gets one try.
 */
#include "support/wait.h"

#include <thread>

namespace zarvo::testing {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    if (condition()) {
      return true;
    }
    if (Clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(50ms);
  }
}

}  // namespace zarvo::testing
