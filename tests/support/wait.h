#pragma once

// Waiting in tests: a condition polled until it holds or the time is up.

#include <chrono>
#include <functional>

namespace zarvo::testing {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Polls a condition until it holds or the timeout ends; whether it held.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace zarvo::testing
