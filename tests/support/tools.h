#pragma once

// The outside programs that tests and benchmarks run as a maintainer would: any tool by its
// argument list, a shell command line, the real minisign and the release tool.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::testing {

// Runs a program with its arguments (no shell), its standard output dropped; the exit status, or
// -signal when a signal ended it.
[[nodiscard]] int run_status(const std::vector<std::string>& argv);

// The same, for a tool that must succeed: throws unless it exits with 0.
void run_tool(const std::vector<std::string>& argv);

// A program run to its end with both its outputs kept.
struct ToolOutput {
  int status = -1;  // exit code, or -signal
  std::string out;
  std::string err;
};
ToolOutput run_captured(const std::vector<std::string>& argv);

// Everything that arrives on the descriptor until its end.
std::string read_all(int fd);

// Runs a command line through the shell; returns its standard output, trailing blanks removed.
std::string run(const std::string& command);

std::string base64_of(std::string_view text);

enum class SignatureForm { kPrehashed, kLegacy };

// A minisign key pair made by the real tool, without a password.
struct SigningKey {
  std::filesystem::path secret_key;
  std::filesystem::path public_key_file;
  std::string public_key;  // base64 of the public-key file, as the configuration carries it
};
SigningKey make_signing_key(const std::filesystem::path& folder, std::string_view name);

// The signature file the minisign tool writes for `file`.
std::string sign_file(const SigningKey& key, const std::filesystem::path& file, SignatureForm form,
                      std::string_view trusted_comment = "release");

// What the release tool is asked for: the package at `url`, signed with `signing_key`, offered
// as `version` for each of `platforms`.
struct Release {
  std::filesystem::path tool;
  std::filesystem::path signing_key;
  std::string version;
  std::string url;
  std::vector<std::string> platforms;
};
// The manifest the release tool writes for `package` (next to it). Throws when the tool fails.
std::string release_manifest(const Release& release, const std::filesystem::path& package);

}  // namespace zarvo::testing
