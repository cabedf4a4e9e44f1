// The update flow against a server that streams an endless manifest, in a process of its own,
// with and without a limit on its address space: the attempt ends in one error line and the
// program carries on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "../update/test_server.h"
#include "app/update_task.h"

extern char** environ;

namespace zarvo::app {
namespace {

struct ProbeRun {
  int status = -1;  // exit code, or -signal
  std::string out;
  std::string err;
};

std::string read_all(int fd) {
  std::string out;
  std::array<char, 4096> buf{};
  ssize_t n = 0;
  while ((n = ::read(fd, buf.data(), buf.size())) > 0) {
    out.append(buf.data(), static_cast<std::size_t>(n));
  }
  return out;
}

ProbeRun run_probe(const std::string& url, std::optional<int> limit_mib) {
  const std::filesystem::path ca =
      std::filesystem::temp_directory_path() / ("probe-ca-" + std::to_string(::getpid()));
  std::ofstream(ca) << update::testing::tls_files().ca_pem;
  std::vector<std::string> args{UPDATE_MEMORY_PROBE, url, ca.string()};
  if (limit_mib) {
    args.push_back(std::to_string(*limit_mib));
  }
  std::vector<char*> argv;
  for (auto& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  int out[2];
  int err[2];
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  ProbeRun run;
  std::thread err_reader([&] { run.err = read_all(err[0]); });
  run.out = read_all(out[0]);
  err_reader.join();
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  std::filesystem::remove(ca);
  return run;
}

TEST(EndlessManifest, EndsInOneErrorLineAndTheProgramRunsOn) {
  update::testing::TestServer server;
  server.routes().Get("/endless", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json",
                                     [](std::size_t offset, httplib::DataSink& sink) {
                                       static const std::string kBlock(64 * 1024, 'a');
                                       if (offset == 0) {
                                         const std::string head = R"({"version":"2.0.0","notes":")";
                                         return sink.write(head.data(), head.size());
                                       }
                                       return sink.write(kBlock.data(), kBlock.size());
                                     });
  });
  server.start();
  const std::string url = server.url("/endless");
  const std::string expected_line = std::string(kUpdateFailurePrefix) +
                                    "error decoding response body for url (" + url +
                                    "): the manifest is larger than 64 MiB\n";
  const std::string out_of_memory_line = std::string(kUpdateFailurePrefix) +
                                         "error decoding response body for url (" + url +
                                         "): out of memory while reading it\n";

  std::vector<std::optional<int>> limits{std::nullopt};
  // The sanitizers reserve far more address space than any such limit leaves.
  if (!UNDER_SANITIZERS) {
    limits.push_back(512);
  }
  for (const auto& limit : limits) {
    SCOPED_TRACE(limit ? std::to_string(*limit) + " MiB of address space" : "no limit");
    const ProbeRun run = run_probe(url, limit);
    EXPECT_EQ(run.status, 0);
    // Under the limit, memory may run out before the manifest's own limit is reached.
    if (limit) {
      EXPECT_TRUE(run.err == expected_line || run.err == out_of_memory_line) << run.err;
    } else {
      EXPECT_EQ(run.err, expected_line);
    }
    EXPECT_EQ(run.out, "still running\n");
  }
}

// Whatever escapes the flow's steps ends the attempt as one line, not the program.
TEST(UpdateTaskBoundary, AnExceptionFromAStepIsReportedAsOneLine) {
  update::testing::TestServer server;
  server.routes().Get("/manifest", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"version":"2.0.0","url":"https://127.0.0.1/p.exe","signature":"c2ln"})",
                    "application/json");
  });
  server.start();
  config::UpdaterConfig config;
  config.endpoints.push_back(config::Url::parse(server.url("/manifest")).value());
  std::vector<std::string> reported;
  update::CheckerEnvironment environment{
      .build = {"linux", "x86_64", update::PackageKind::kNone},
      .extra_ca_pem = update::testing::tls_files().ca_pem,
      .process = {.arguments = {"/opt/zarvo/mirv"},
                  .executable = std::filesystem::path("/opt/zarvo/mirv")},
  };
  // The check succeeds and the download fails (nothing listens on the package's port); the
  // report of that failure throws, standing in for any step that throws.
  bool thrown = false;
  run_update(
      config, config::PackageInfo{.name = "ZARVO TV", .version = "1.14.0"}, std::move(environment),
      [](const access::MessageRequest&) { return false; },
      [&](const update::UpdateError& error) {
        if (!thrown) {
          thrown = true;
          throw std::bad_alloc();
        }
        reported.push_back(update_failure_line(error));
      });
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], std::string(kUpdateFailurePrefix) + "out of memory\n");
}

TEST(UpdateFailureLine, ControlsInTheTextAreEscaped) {
  const update::UpdateError error(update::UpdateError::Kind::kArchive,
                                  "invalid Zip archive: \x1b]0;owned\x07 \xc2\x9b"
                                  "2J\xe2\x80\xae");
  EXPECT_EQ(update_failure_line(error), std::string(kUpdateFailurePrefix) +
                                            "invalid Zip archive: \\x1B]0;owned\\x07 \\u{9B}2J"
                                            "\\u{202E}\n");
}

}  // namespace
}  // namespace zarvo::app
