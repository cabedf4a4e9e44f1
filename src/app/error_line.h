#pragma once

// What the program writes to standard error, and how, without making the main thread wait.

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
// May wait while a reader is slow: not for the main thread.
void write_to_stderr(std::string_view text);

// Whether the process was started with a standard error stream. Each platform has its own.
[[nodiscard]] bool has_stderr();

// Writes the text for the main thread, which must never wait on whoever reads standard error,
// however it is slow (a full pipe, a stopped terminal): the text goes to the one thread that
// writes them all in order. While that thread is behind by 64 KiB, texts are dropped, and their
// count is written in their place once it has caught up.
void queue_for_stderr(std::string_view text);

// One diagnostic line of the page bridge, "[ZARVO TV] LINE", queued for standard error: a page
// decides how many there are, and they come on the main thread.
void write_bridge_line(std::string_view line);

}  // namespace zarvo::app
