#pragma once

#include <string>
#include <string_view>

#include "update/update_error.h"

namespace zarvo::app {

inline constexpr std::string_view kUpdateFailurePrefix =
    "[ZARVO TV] 업데이트를 확인하지 못했습니다: ";

// The one line a failed update attempt leaves on standard error.
[[nodiscard]] std::string update_failure_line(const update::UpdateError& error);

// Writes the text to standard error in one write. Without a standard error stream (closed, or a
// pipe nobody reads) the text is dropped and the program carries on. Each platform has its own.
void write_to_stderr(std::string_view text);

}  // namespace zarvo::app
