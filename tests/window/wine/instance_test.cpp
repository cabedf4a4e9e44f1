// One Windows client per user under Wine: the client as shipped (the test service's build), on
// the stand-in runtime, in a session with a window manager. A second start brings the running
// window forward, restored from the taskbar, and ends with 0 without a window, a web view, an
// update check or a line of its own; and a client that could not start an installer is the one
// instance still.

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "support/desktop.h"
#include "support/files.h"
#include "support/https_server.h"
#include "support/tools.h"
#include "support/wine_client.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUpdatePath = "/api/app/update/windows/x86_64/" CURRENT_VERSION;
constexpr std::string_view kPackagePath = "/update/ZARVO-TV-" NEWER_VERSION "-setup.exe";
constexpr auto kWait = 60s;

class WineInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win_bin_ = env_path("ZARVO_WIN_BIN");
    ASSERT_FALSE(env_path("WINEPREFIX").empty() || win_bin_.empty())
        << "WINEPREFIX and ZARVO_WIN_BIN are needed";
    ASSERT_TRUE(fs::exists(win_bin_ / "mirv-wine.exe"));
  }

  // Nothing newer: the check is answered and the client carries on without a prompt.
  void offer_nothing() {
    service_.routes().Get(
        std::string(kUpdatePath),
        [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    service_.start();
  }

  // A signed package that is taken for an installer by its first bytes, but that Windows cannot
  // start.
  void offer_unstartable_update() {
    const std::string package = std::string("MZ") + std::string(4096, '\x01');
    const fs::path file = work_.path() / ("ZARVO-TV-" NEWER_VERSION "-setup.exe");
    write_file(file, package);
    const std::string manifest =
        release_manifest({.tool = RELEASE_TOOL,
                          .signing_key = SIGNING_KEY,
                          .version = "v" NEWER_VERSION,
                          .url = "https://" UPDATE_HOST + std::string(kPackagePath),
                          .platforms = {"windows-x86_64-nsis"}},
                         file);
    offer_update(service_, std::string(kUpdatePath), manifest, std::string(kPackagePath), package);
    service_.start();
  }

  std::unique_ptr<WineClient> start(const std::string& run) {
    return std::make_unique<WineClient>(
        WineClient::Options{.program = win_bin_ / "mirv-wine.exe",
                            .arguments = {},
                            .runtime_folder = win_bin_ / "webview2-runtime",
                            .work_folder = work_.path() / run,
                            .environment = {}});
  }

  // The main window as the Windows side sees it: "minimised", "foreground" and "windows" (how
  // many main windows there are) from the probe.
  std::map<std::string, std::string> probe() const {
    const ToolOutput out = run_captured({"wine", (win_bin_ / "window_probe.exe").string()});
    std::map<std::string, std::string> values;
    std::istringstream lines(out.out);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      const auto space = line.find(' ');
      if (space != std::string::npos) {
        values[line.substr(0, space)] = line.substr(space + 1);
      }
    }
    return values;
  }

  fs::path win_bin_;
  TempDir work_{"zarvo-instance"};
  TestServer service_{Transport::kDemoCertificate, UPDATE_PORT};
};

TEST_F(WineInstanceTest, ASecondStartBringsTheRunningWindowForwardAndEndsQuietly) {
  offer_nothing();
  auto first = start("first");
  ASSERT_TRUE(first->wait_for(event_is("navigate"), kWait)) << first->stderr_text();
  const auto window = wait_for_window(kMainTitle, kWait);
  ASSERT_TRUE(window.has_value());
  run("xdotool windowminimize " + *window);
  ASSERT_TRUE(eventually([&] { return probe()["minimised"] == "1"; }, 10s))
      << "the window could not be minimised for the test";

  const auto second_started = Clock::now();
  auto second = start("second");
  EXPECT_EQ(second->wait_exit(30s), 0) << second->stderr_text();
  EXPECT_EQ(own_lines(second->stderr_text()), std::vector<std::string>{});
  EXPECT_EQ(second->stdout_text(), "");
  EXPECT_TRUE(second->records().empty()) << "the second start made a web view";

  std::map<std::string, std::string> seen;
  EXPECT_TRUE(eventually(
      [&] {
        seen = probe();
        return seen["minimised"] == "0" && seen["foreground"] == "1";
      },
      10s))
      << "minimised " << seen["minimised"] << ", foreground " << seen["foreground"];
  EXPECT_EQ(seen["windows"], "1");
  EXPECT_TRUE(eventually([&] { return active_window() == *window; }, 5s))
      << "active " << active_window() << ", not " << *window;

  // Past the update delay of both starts: one check, the running client's.
  std::this_thread::sleep_until(second_started + 10s);
  EXPECT_EQ(service_.requests_to("/api/").size(), 1u);
  EXPECT_TRUE(first->running());
  close_window(kMainTitle);
  EXPECT_EQ(first->wait_exit(kWait), 0) << first->stderr_text();
}

// The client lets go of being the one instance before it starts an installer, whose start of the
// new version must find nothing to hand over to; when the installer cannot start after all, the
// client runs on and is the one instance again.
TEST_F(WineInstanceTest, AfterAnInstallerThatCouldNotStartTheClientIsStillTheOne) {
  offer_unstartable_update();
  auto first = start("first");
  const auto prompt = wait_for_window(kPromptTitle, kWait);
  ASSERT_TRUE(prompt.has_value()) << first->stderr_text();
  const std::size_t before = first->records().size();
  press_keys(*prompt, "--clearmodifiers Return");
  ASSERT_TRUE(first->wait_for(event_is("closed"), kWait, before)) << first->stderr_text();
  ASSERT_TRUE(first->wait_for(event_is("navigate"), kWait, before))
      << "the web view did not come back; " << first->stderr_text();
  const auto lines = own_lines(first->stderr_text());
  ASSERT_EQ(lines.size(), 1u) << first->stderr_text();
  EXPECT_TRUE(lines[0].starts_with(kFailurePrefix)) << lines[0];

  auto second = start("second");
  EXPECT_EQ(second->wait_exit(30s), 0) << second->stderr_text();
  EXPECT_TRUE(second->records().empty()) << "the second start made a web view";
  EXPECT_EQ(probe()["windows"], "1");
  EXPECT_TRUE(first->running());
  close_window(kMainTitle);
  EXPECT_EQ(first->wait_exit(kWait), 0) << first->stderr_text();
}

}  // namespace
}  // namespace zarvo::testing
