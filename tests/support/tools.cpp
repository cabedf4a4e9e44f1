/*
 * Runs outside programs and collects what they leave: an exit status, captured output or a written
 * file. Argument lists go straight to posix_spawnp, while a command line goes through popen and
 * its shell. The key, signature and manifest helpers build on run_tool, which throws on a nonzero
 * status, so they read a tool's file only after it reported success.
 */
#include "support/tools.h"

#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "support/child_process.h"
#include "support/files.h"

extern char** environ;

namespace zarvo::testing {

int run_status(const std::vector<std::string>& argv) {
  // posix_spawnp takes non-const character pointers, so they are made from a local copy that stays
  // alive through the spawn.
  std::vector<std::string> copy = argv;
  const std::vector<char*> raw = exec_pointers(copy);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The tools' chatter would only clutter the output.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // The shell's status for a command that cannot be found, used here for a spawn that failed for
    // whatever reason.
    return 127;
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) {
    return -1;
  }
  return exit_status(status);
}

void run_tool(const std::vector<std::string>& argv) {
  if (const int status = run_status(argv); status != 0) {
    throw std::runtime_error(argv.front() + " failed with " + std::to_string(status));
  }
}

ToolOutput run_captured(const std::vector<std::string>& argv) {
  std::vector<std::string> copy = argv;
  const std::vector<char*> raw = exec_pointers(copy);
  int out[2];
  int err[2];
  // Close-on-exec keeps the original descriptors out of the started program; the copies that dup2
  // puts on its standard output and error do not carry the flag and stay open.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  // A failed spawn returns this as constructed, with status -1 and empty texts, where run_status
  // would give 127.
  ToolOutput run;
  if (spawned == 0) {
    // Both at once: a program that fills one pipe while the other is read would stall.
    std::thread err_reader([&] { run.err = read_all(err[0]); });
    // The end arrives once the last write end is closed, which is why the parent closed its own
    // copies first.
    run.out = read_all(out[0]);
    err_reader.join();
    // Waiting comes after reading: a child blocked on a full pipe would not exit.
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = exit_status(status);
  }
  ::close(out[0]);
  ::close(err[0]);
  return run;
}

// A read error ends the loop just as the end of data does, and what came before it is returned.
// The descriptor stays open for the caller to close.
std::string read_all(int fd) {
  std::string out;
  std::array<char, 4096> buf{};
  ssize_t n = 0;
  while ((n = ::read(fd, buf.data(), buf.size())) > 0) {
    out.append(buf.data(), static_cast<std::size_t>(n));
  }
  return out;
}

// A shell that cannot be started gives an empty string, and the command's exit status is not
// reported.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return out;
  }
  std::array<char, 4096> buf{};
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) {
    out.append(buf.data(), n);
  }
  ::pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
    out.pop_back();
  }
  return out;
}

std::string base64_of(std::string_view text) {
  // The length macro counts the terminating NUL: 3 bytes of text give 5, of which 4 characters
  // remain after the resize.
  std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                    text.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// -W makes the key without a password and -f replaces an existing pair of that name. The base64
// covers the whole public-key file, its comment line included.
SigningKey make_signing_key(const std::filesystem::path& folder, std::string_view name) {
  const auto pub = folder / (std::string(name) + ".pub");
  const auto sec = folder / (std::string(name) + ".key");
  run_tool({"minisign", "-G", "-W", "-f", "-p", pub.string(), "-s", sec.string()});
  return {sec, pub, base64_of(read_file(pub))};
}

std::string sign_file(const SigningKey& key, const std::filesystem::path& file, SignatureForm form,
                      std::string_view trusted_comment) {
  const auto out = file.string() + ".minisig";
  std::vector<std::string> argv{
      "minisign", "-S", "-s", key.secret_key.string(),     "-m", file.string(),
      "-x",       out,  "-t", std::string(trusted_comment)};
  if (form == SignatureForm::kLegacy) {
    argv.push_back("-l");
  }
  run_tool(argv);
  return read_file(out);
}

// A package app.zip gets its manifest as app.zip.json in the same folder.
std::string release_manifest(const Release& release, const std::filesystem::path& package) {
  const auto manifest = package.parent_path() / (package.filename().string() + ".json");
  // The tests' keys are made into the build tree, inside the checkout, where the tool takes only
  // a key said to be a development key.
  std::vector<std::string> argv{release.tool.string(),
                                "-k",
                                release.signing_key.string(),
                                "--development-key",
                                "-v",
                                release.version,
                                "-u",
                                release.url};
  // The flag is repeated per platform: two platforms a and b become -p a -p b.
  for (const auto& platform : release.platforms) {
    argv.insert(argv.end(), {"-p", platform});
  }
  argv.insert(argv.end(), {"-o", manifest.string(), package.string()});
  run_tool(argv);
  return read_file(manifest);
}

}  // namespace zarvo::testing
