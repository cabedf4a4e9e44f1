#pragma once

// The process's threads as the system counts them, for tests that watch threads come and go.

#include <cstddef>
#include <string_view>

namespace zarvo::testing {

// How many threads this process has now, as the system counts them.
std::size_t thread_count();

// How many of them carry the name (as a thread names itself, at most 15 bytes).
std::size_t threads_named(std::string_view name);

// The same counts, for a check after a thread was joined: the count once it has come down to
// `expected`, or what it still is after a second. A joined thread can be listed for a moment
// longer: join() returns as the thread leaves, a little before the system takes it out of the
// process's list.
std::size_t thread_count_down_to(std::size_t expected);
std::size_t threads_named_down_to(std::string_view name, std::size_t expected);

}  // namespace zarvo::testing
