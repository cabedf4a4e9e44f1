#pragma once

// The few operating-system calls that the portable code makes; one implementation per platform.

#include <span>
#include <string>
#include <string_view>

namespace zarvo::base::os {

// Gives the calling thread a name that debuggers and crash reports show.
void name_thread(const std::string& name);

// Writes the report to standard error in one piece and ends the process at once, without
// unwinding and without clean-up.
[[noreturn]] void fail_fast(std::string_view report);

// Fills the bytes from the system's cryptographic random source; false when it cannot.
[[nodiscard]] bool secure_random(std::span<unsigned char> bytes);

}  // namespace zarvo::base::os
