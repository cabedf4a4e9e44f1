// The Windows client's update flow under Wine, against an HTTPS test service on loopback: the
// cross-built program (its window without the web view) checks eight seconds after start with the
// Windows platform keys, downloads and verifies through Schannel, asks in a task dialog, and on
// Return starts the installer through the Windows shell and ends with 0.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "harness.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMainTitle = "ZARVO TV — 실시간 TV · 라디오 · 팟캐스트";
constexpr std::string_view kPromptTitle = "ZARVO TV 업데이트";
constexpr std::string_view kFailurePrefix = "[ZARVO TV] 업데이트를 확인하지 못했습니다: ";
constexpr std::string_view kUpdatePath = "/api/app/update/windows/x86_64/" CURRENT_VERSION;
constexpr std::string_view kPackagePath = "/update/ZARVO-TV-" NEWER_VERSION "-setup.exe";
// Where the manifest's plain "windows-x86_64" entry points: an NSIS build takes its own key first.
constexpr std::string_view kPlainPath = "/update/plain.exe";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// The program's own lines on standard error (Wine and the C runtime may add theirs).
std::vector<std::string> own_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.starts_with("[ZARVO TV]") || line.starts_with("thread '")) {
      lines.push_back(line);
    }
  }
  return lines;
}

std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

class WineUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = env_text("WINEPREFIX");
    win_bin_ = env_text("ZARVO_WIN_BIN");
    ASSERT_FALSE(prefix_.empty() || win_bin_.empty()) << "WINEPREFIX and ZARVO_WIN_BIN are needed";
    ASSERT_TRUE(fs::exists(win_bin_ / "mirv-wine.exe"));
    // The update folders of earlier runs, in the prefix's temporary folder.
    for (const auto& folder : update_folders()) {
      fs::remove_all(folder);
    }
    // The client runs through Wine, with the shared prefix.
    launcher_ = home_.path() / "mirv-wine";
    std::ofstream(launcher_) << "#!/bin/sh\nexec wine '" << (win_bin_ / "mirv-wine.exe").string()
                             << "'\n";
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

  // Serves the manifest and the package: the mingw-built test installer, signed for the Windows
  // platform keys with the key this client trusts.
  void serve(bool tamper) {
    package_ = read_file(win_bin_ / "test_installer.exe");
    ASSERT_TRUE(package_.starts_with("MZ"));
    const fs::path file = home_.path() / ("ZARVO-TV-" NEWER_VERSION "-setup.exe");
    std::ofstream(file, std::ios::binary) << package_;
    const std::string url = "https://" UPDATE_HOST + std::string(kPackagePath);
    const fs::path manifest = home_.path() / "manifest.json";
    const int rc = std::system((std::string(RELEASE_TOOL) +
                                " -k '" SIGNING_KEY "' -v v" NEWER_VERSION " -u '" + url +
                                "' -p windows-x86_64-nsis -p windows-x86_64 -o '" +
                                manifest.string() + "' '" + file.string() + "' >/dev/null")
                                   .c_str());
    ASSERT_EQ(rc, 0) << "the release tool failed";
    auto listed = nlohmann::json::parse(read_file(manifest));
    listed["platforms"]["windows-x86_64"]["url"] = "https://" UPDATE_HOST + std::string(kPlainPath);
    manifest_ = listed.dump();
    if (tamper) {
      package_[package_.size() / 2] ^= 0x01;
    }
    service_.emplace(UPDATE_PORT);
    service_->server().Get(std::string(kUpdatePath),
                           [this](const httplib::Request&, httplib::Response& res) {
                             res.set_content(manifest_, "application/json");
                           });
    service_->server().Get(std::string(kPackagePath),
                           [this](const httplib::Request&, httplib::Response& res) {
                             res.set_content(package_, "application/octet-stream");
                           });
    service_->start();
  }

  ClientProcess start_client() {
    started_ = Clock::now();
    return ClientProcess(launcher_, home_.path(),
                         {{"WINEDEBUG", "-all"}, {"WINEDLLOVERRIDES", "mscoree,mshtml="}});
  }

  static std::vector<std::string> wait_for_own_line(ClientProcess& client) {
    std::vector<std::string> lines;
    eventually(
        [&] {
          lines = own_lines(client.stderr_text());
          return !lines.empty() || !client.running();
        },
        60s);
    return lines;
  }

  TempHome home_;
  fs::path prefix_;
  fs::path win_bin_;
  fs::path launcher_;
  std::optional<TestService> service_;
  std::string package_;
  std::string manifest_;
  Clock::time_point started_;
};

TEST_F(WineUpdateTest, ATamperedPackageLeavesOneLineAndNoPrompt) {
  serve(/*tamper=*/true);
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
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(30s), 0) << client.stderr_text();
}

TEST_F(WineUpdateTest, ReturnOnThePromptStartsTheInstallerAndEndsWithZero) {
  serve(/*tamper=*/false);
  auto client = start_client();
  ASSERT_TRUE(wait_for_window(kMainTitle, 60s).has_value()) << client.stderr_text();
  const auto prompt = wait_for_window(kPromptTitle, 60s);
  ASSERT_TRUE(prompt.has_value()) << client.stderr_text();
  EXPECT_GE(Clock::now() - started_, 8s);
  EXPECT_EQ(service_->requests_to("/api/").size(), 1u);
  EXPECT_EQ(service_->requests_at(kPackagePath).size(), 1u);
  EXPECT_TRUE(service_->requests_at(kPlainPath).empty());
  std::this_thread::sleep_for(1s);  // let it finish drawing
  const std::string shot = std::string(SCREENSHOT_DIR) + "/wine-update-prompt.png";
  EXPECT_EQ(std::system(("import -window root '" + shot + "'").c_str()), 0);
  EXPECT_TRUE(update_folders().empty()) << "nothing is written before the user agrees";

  run("xdotool windowactivate --sync " + *prompt + " key --clearmodifiers Return");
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
  const fs::path folder = record.parent_path();
  EXPECT_TRUE(folder.filename().string().starts_with("ZARVO TV-" NEWER_VERSION "-updater-"))
      << folder;
  EXPECT_EQ(folder.parent_path().filename(), "Temp") << folder;
  EXPECT_EQ(read_file(folder / ("ZARVO TV-" NEWER_VERSION "-installer.exe")), package_);
  EXPECT_EQ(own_lines(client.stderr_text()), std::vector<std::string>{});
}

}  // namespace
}  // namespace zarvo::testing
