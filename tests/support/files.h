#pragma once

// Files for tests and benchmarks: a fresh temporary folder, and whole files read and written.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::testing {

// A fresh folder under the system's temporary folder, named after `prefix`, removed with
// everything in it. Throws when it cannot be made.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "zarvo-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);

std::vector<std::byte> bytes_of(std::string_view text);

}  // namespace zarvo::testing
