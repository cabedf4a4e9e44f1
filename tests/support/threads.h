#pragma once

// The process's threads as the system counts them, for tests that watch threads come and go.

#include <cstddef>
#include <string_view>

namespace zarvo::testing {

// How many threads this process has now, as the system counts them.
std::size_t thread_count();

// How many of them carry the name (as a thread names itself, at most 15 bytes).
std::size_t threads_named(std::string_view name);

}  // namespace zarvo::testing
