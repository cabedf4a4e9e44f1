// The update flow against a server that streams an endless manifest, in a process of its own,
// with and without a limit on its address space: the attempt ends in one error line and the
// program carries on.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/update_task.h"
#include "support/faults.h"
#include "support/files.h"
#include "support/https_server.h"
#include "support/tls.h"
#include "support/tools.h"

namespace zarvo::app {
namespace {

testing::ToolOutput run_probe(const std::string& url, std::optional<int> limit_mib) {
  const testing::TempDir dir("zarvo-probe");
  const std::filesystem::path ca = dir.path() / "ca.pem";
  testing::write_file(ca, testing::tls_files().ca_pem);
  std::vector<std::string> args{UPDATE_MEMORY_PROBE, url, ca.string()};
  if (limit_mib) {
    args.push_back(std::to_string(*limit_mib));
  }
  return testing::run_captured(args);
}

TEST(EndlessManifest, EndsInOneErrorLineAndTheProgramRunsOn) {
  testing::TestServer server;
  server.routes().Get("/endless", [](const httplib::Request&, httplib::Response& res) {
    testing::respond_endless(res, R"({"version":"2.0.0","notes":")", "application/json");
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
    const testing::ToolOutput run = run_probe(url, limit);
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
  testing::TestServer server;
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
      .extra_ca_pem = testing::tls_files().ca_pem,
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
