#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::update::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs a program with its arguments (no shell) and fails the test unless it exits with 0.
void run_tool(const std::vector<std::string>& argv);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);

std::vector<std::byte> bytes_of(std::string_view text);
std::string base64_of(std::string_view text);

enum class SignatureForm { kPrehashed, kLegacy };

// A minisign key pair made by the real tool, without a password.
struct SigningKey {
  std::filesystem::path secret_key;
  std::string public_key;  // base64 of the public-key file, as the configuration carries it
};

SigningKey make_signing_key(const std::filesystem::path& folder, std::string_view name);

// The signature file the minisign tool writes for `file`.
std::string sign_file(const SigningKey& key, const std::filesystem::path& file, SignatureForm form,
                      std::string_view trusted_comment = "release");

}  // namespace zarvo::update::testing
