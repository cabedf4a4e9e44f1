#pragma once

#include <cstddef>

namespace zarvo::testing {

// How many threads this process has now, as the system counts them.
std::size_t thread_count();

}  // namespace zarvo::testing
