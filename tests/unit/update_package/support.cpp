/*
 * Helpers for the update tests: temporary folders, whole-file reads and writes, byte and base64
 * conversion, and signing through the external minisign program. make_signing_key and sign_file
 * both start the tool with run_tool and then read the file it wrote, so minisign must be found on
 * the PATH.
 */
#include "support.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zarvo::update::testing {

TempDir::TempDir() {
  // mkdtemp overwrites the six X characters in place, so the string must be writable and holds the
  // real folder name afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "zarvo-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void run_tool(const std::vector<std::string>& argv) {
  std::vector<char*> raw;
  // execvp wants writable, null-terminated strings. The raw pointers point into this copy, which
  // therefore must not change once they are taken.
  std::vector<std::string> copy = argv;
  for (auto& a : copy) {
    raw.push_back(a.data());
  }
  raw.push_back(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit so that it neither runs the test program's exit handlers nor
  // flushes its inherited buffers. Status 126 means the output could not be redirected and 127
  // that the program could not be started; both fail the check below.
  if (child == 0) {
    // The tools' chatter would only clutter the test output.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
      ::_exit(126);
    }
    ::execvp(raw[0], raw.data());
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << argv.front() << " failed";
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::vector<std::byte> bytes_of(std::string_view text) {
  const auto* data = reinterpret_cast<const std::byte*>(text.data());
  return {data, data + text.size()};
}

std::string base64_of(std::string_view text) {
  // The macro's length includes the terminating NUL: three bytes of text need four characters, so
  // the buffer has five and is cut back to four.
  std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                    text.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

SigningKey make_signing_key(const std::filesystem::path& folder, std::string_view name) {
  const auto pub = folder / (std::string(name) + ".pub");
  const auto sec = folder / (std::string(name) + ".key");
  // -W makes the key without a password, so that no prompt stops the test, and -f replaces
  // existing key files.
  run_tool({"minisign", "-G", "-W", "-f", "-p", pub.string(), "-s", sec.string()});
  return {sec, base64_of(read_file(pub))};
}

std::string sign_file(const SigningKey& key, const std::filesystem::path& file, SignatureForm form,
                      std::string_view trusted_comment) {
  const auto out = file.string() + ".minisig";
  std::vector<std::string> argv{
      "minisign", "-S", "-s", key.secret_key.string(),     "-m", file.string(),
      "-x",       out,  "-t", std::string(trusted_comment)};
  // Without -l the tool signs a hash of the file; with it, the file's content directly.
  if (form == SignatureForm::kLegacy) {
    argv.push_back("-l");
  }
  run_tool(argv);
  return read_file(out);
}

}  // namespace zarvo::update::testing
