// The Windows client's update flow under Wine, against an HTTPS test service on loopback: the
// cross-built program (its web view on the stand-in runtime) checks eight seconds after start with
// the Windows platform keys, downloads and verifies through Schannel, asks in a task dialog, and on
// Return starts the installer through the Windows shell and ends with 0.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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
// Where the manifest's plain "windows-x86_64" entry points: an NSIS build takes its own key first.
constexpr std::string_view kPlainPath = "/update/plain.exe";

class WineUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = env_path("WINEPREFIX");
    win_bin_ = env_path("ZARVO_WIN_BIN");
    ASSERT_FALSE(prefix_.empty() || win_bin_.empty()) << "WINEPREFIX and ZARVO_WIN_BIN are needed";
    ASSERT_TRUE(fs::exists(win_bin_ / "mirv-wine.exe"));
    // The shell tests make it too, but this test may be the first to run.
    shots_ = env_path("ZARVO_SHOTS");
    fs::create_directories(shots_);
    // The update folders of earlier runs, in the prefix's temporary folder.
    for (const auto& folder : update_folders()) {
      fs::remove_all(folder);
    }
    // The client runs through Wine, with the shared prefix.
    launcher_ = home_.path() / "mirv-wine";
    write_file(launcher_, "#!/bin/sh\nexec wine '" + (win_bin_ / "mirv-wine.exe").string() + "'\n");
    fs::permissions(launcher_, fs::perms::owner_all);
  }

  // The folders the client prepared its installer in, anywhere under the prefix's users.
  std::vector<fs::path> update_folders() const {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(prefix_ / "drive_c" / "users", ec), end;
         !ec && it != end; it.increment(ec)) {
      if (it->is_directory(ec) && it->path().filename().string().starts_with("ZARVO TV-")) {
        found.push_back(it->path());
        it.disable_recursion_pending();
      }
    }
    return found;
  }

  enum class Package {
    kInstaller,   // the mingw-built test installer
    kTampered,    // the same, changed by one byte after signing
    kUnstartable  // signed, taken for an installer by its first bytes, but no program Windows runs
  };

  // Serves the manifest and the package, signed for the Windows platform keys with the key this
  // client trusts.
  void serve(Package kind) {
    package_ = kind == Package::kUnstartable ? std::string("MZ") + std::string(4096, '\x01')
                                             : read_file(win_bin_ / "test_installer.exe");
    ASSERT_TRUE(package_.starts_with("MZ"));
    const fs::path file = home_.path() / ("ZARVO-TV-" NEWER_VERSION "-setup.exe");
    write_file(file, package_);
    auto listed = nlohmann::json::parse(
        release_manifest({.tool = RELEASE_TOOL,
                          .signing_key = SIGNING_KEY,
                          .version = "v" NEWER_VERSION,
                          .url = "https://" UPDATE_HOST + std::string(kPackagePath),
                          .platforms = {"windows-x86_64-nsis", "windows-x86_64"}},
                         file));
    listed["platforms"]["windows-x86_64"]["url"] = "https://" UPDATE_HOST + std::string(kPlainPath);
    if (kind == Package::kTampered) {
      package_[package_.size() / 2] ^= 0x01;
    }
    service_.emplace(Transport::kDemoCertificate, UPDATE_PORT);
    offer_update(*service_, std::string(kUpdatePath), listed.dump(), std::string(kPackagePath),
                 package_);
    service_->start();
  }

  ClientProcess start_client() {
    started_ = Clock::now();
    return ClientProcess(launcher_, home_.path(),
                         {{"WINEDEBUG", "-all"},
                          {"WINEDLLOVERRIDES", "mscoree,mshtml="},
                          {"ZARVO_STANDIN_LOG", windows_path(standin_log())}});
  }

  // What the stand-in runtime saw of the web view.
  fs::path standin_log() const { return home_.path() / "standin.jsonl"; }
  bool standin_recorded(std::string_view event) const {
    const std::string log = fs::exists(standin_log()) ? read_file(standin_log()) : std::string();
    return log.find(R"("event":")" + std::string(event) + '"') != std::string::npos;
  }

  static std::vector<std::string> wait_for_own_line(ClientProcess& client) {
    return wait_for_own_lines(client, 60s);
  }

  TempDir home_{"zarvo-home"};
  fs::path prefix_;
  fs::path win_bin_;
  fs::path shots_;
  fs::path launcher_;
  std::optional<TestServer> service_;
  std::string package_;
  Clock::time_point started_;
};

TEST_F(WineUpdateTest, ATamperedPackageLeavesOneLineAndNoPrompt) {
  serve(Package::kTampered);
  auto client = start_client();
  ASSERT_TRUE(wait_for_window(kMainTitle, 60s).has_value()) << client.stderr_text();
  const auto lines = wait_for_own_line(client);
  ASSERT_EQ(lines.size(), 1u) << client.stderr_text();
  EXPECT_EQ(lines[0], std::string(kFailurePrefix) + "The signature verification failed");
  const auto checks = service_->requests_to("/api/");
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].path, kUpdatePath);
  EXPECT_GE(checks[0].at - started_, 8s);
  EXPECT_EQ(service_->requests_at(kPackagePath).size(), 1u);
  EXPECT_TRUE(service_->requests_at(kPlainPath).empty());
  std::this_thread::sleep_for(2s);
  EXPECT_FALSE(wait_for_window(kPromptTitle, 0ms).has_value());
  EXPECT_TRUE(client.running());
  EXPECT_TRUE(update_folders().empty()) << "nothing is written for a package that fails";
  EXPECT_TRUE(standin_recorded("navigate"));
  EXPECT_FALSE(standin_recorded("closed")) << "the web view stays without an update";
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(30s), 0) << client.stderr_text();
}

TEST_F(WineUpdateTest, ReturnOnThePromptStartsTheInstallerAndEndsWithZero) {
  serve(Package::kInstaller);
  auto client = start_client();
  ASSERT_TRUE(wait_for_window(kMainTitle, 60s).has_value()) << client.stderr_text();
  const auto prompt = wait_for_window(kPromptTitle, 60s);
  ASSERT_TRUE(prompt.has_value()) << client.stderr_text();
  EXPECT_GE(Clock::now() - started_, 8s);
  EXPECT_EQ(service_->requests_to("/api/").size(), 1u);
  EXPECT_EQ(service_->requests_at(kPackagePath).size(), 1u);
  EXPECT_TRUE(service_->requests_at(kPlainPath).empty());
  std::this_thread::sleep_for(1s);  // let it finish drawing
  const std::string shot = shots_ / "wine-update-prompt.png";
  EXPECT_EQ(run_status({"import", "-window", "root", shot}), 0);
  EXPECT_TRUE(update_folders().empty()) << "nothing is written before the user agrees";

  press_keys(*prompt, "--clearmodifiers Return");
  EXPECT_EQ(client.wait_exit(30s), 0) << client.stderr_text();

  // The installer records the parameter text it was given beside itself.
  fs::path record;
  ASSERT_TRUE(eventually(
      [&] {
        for (const auto& folder : update_folders()) {
          if (fs::exists(folder / "installer-args.txt")) {
            record = folder / "installer-args.txt";
            return true;
          }
        }
        return false;
      },
      30s))
      << "the installer did not run; " << client.stderr_text();
  EXPECT_EQ(read_file(record), "/P /R /UPDATE /ARGS");
  // Before the installer started, the web view let go of its runtime, whose processes ended.
  EXPECT_TRUE(standin_recorded("closed"));
  EXPECT_TRUE(standin_recorded("browserProcessExited"));
  const fs::path folder = record.parent_path();
  EXPECT_TRUE(folder.filename().string().starts_with("ZARVO TV-" NEWER_VERSION "-updater-"))
      << folder;
  EXPECT_EQ(folder.parent_path().filename(), "Temp") << folder;
  EXPECT_EQ(read_file(folder / ("ZARVO TV-" NEWER_VERSION "-installer.exe")), package_);
  EXPECT_EQ(own_lines(client.stderr_text()), std::vector<std::string>{});
}

// The web view lets go of its runtime before the installer starts; when the installer then cannot
// start, the web view comes back on its page and the program keeps running.
TEST_F(WineUpdateTest, AnInstallerThatCannotStartBringsTheWebViewBack) {
  serve(Package::kUnstartable);
  auto client = start_client();
  ASSERT_TRUE(wait_for_window(kMainTitle, 60s).has_value()) << client.stderr_text();
  const auto prompt = wait_for_window(kPromptTitle, 60s);
  ASSERT_TRUE(prompt.has_value()) << client.stderr_text();
  press_keys(*prompt, "--clearmodifiers Return");
  const auto lines = wait_for_own_line(client);
  ASSERT_EQ(lines.size(), 1u) << client.stderr_text();
  EXPECT_TRUE(lines[0].starts_with(kFailurePrefix)) << lines[0];
  EXPECT_TRUE(client.running());
  ASSERT_TRUE(eventually(
      [&] {
        const std::string log = read_file(standin_log());
        const auto closed = log.find(R"("event":"closed")");
        return closed != std::string::npos &&
               log.find(R"("event":"navigate")", closed) != std::string::npos;
      },
      30s))
      << "the web view did not come back after the installer failed to start";
  EXPECT_TRUE(wait_for_window(kMainTitle, 0ms).has_value());
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(30s), 0) << client.stderr_text();
}

}  // namespace
}  // namespace zarvo::testing
