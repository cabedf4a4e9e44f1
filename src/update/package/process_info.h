#pragma once

// What the update reads of the running process: its arguments and executable.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace zarvo::update {

// What the update needs to know about the running process.
struct ProcessInfo {
  std::vector<std::string> arguments;  // the program path first
  // The running executable, or the operating system's error text.
  std::expected<std::filesystem::path, std::string> executable;
};

// The running process, as the operating system reports it.
ProcessInfo current_process();

}  // namespace zarvo::update
