#pragma once

#include <chrono>
#include <functional>

namespace zarvo::testing {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Polls a condition until it holds or the timeout ends; whether it held.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace zarvo::testing
