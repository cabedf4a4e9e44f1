#pragma once

// Fatal reports: the message, where it came from and on which thread, then an immediate end.

#include <source_location>
#include <string>
#include <string_view>

namespace zarvo::base {

// Names the calling thread for fatal reports.
void set_thread_name(std::string_view name);
std::string thread_name();

// The text of a fatal report: thread, source position, message.
std::string fatal_report(std::string_view thread, std::string_view message,
                         const std::source_location& where);

// Writes the report to standard error and ends the process at once, without unwinding.
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

}  // namespace zarvo::base
