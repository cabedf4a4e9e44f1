// The real client's update flow in a real X session, against an HTTPS test service on loopback.
// Each case waits for the check eight seconds after start.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>

#include "support/desktop.h"
#include "support/faults.h"
#include "support/files.h"
#include "support/https_server.h"
#include "support/tools.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

// The build's own version, and the next one, which the test service offers.
constexpr std::string_view kUpdatePath = "/api/app/update/linux/x86_64/" CURRENT_VERSION;
// Used both in the manifest's address and as the served route, so the two cannot drift apart. The
// macros must be string literals, since they are joined at compile time.
constexpr std::string_view kPackagePath = "/update/ZARVO-TV-" NEWER_VERSION "-setup.exe";

class UpdateFlowTest : public ::testing::Test {
 protected:
  enum class Offer { kRunningVersion, kNewer };

  void SetUp() override {
    if (const char* old = std::getenv("TMPDIR")) {
      // Copied into a string, because the pointer from getenv may not survive the setenv below.
      old_tmpdir_ = old;
    }
    // A private, initially empty folder, so a test can prove that nothing was written by checking
    // that it is still empty.
    tmp_ = home_.path() / "tmp";
    fs::create_directory(tmp_);
    // The client writes the installer into its temporary folder; it inherits ours.
    ::setenv("TMPDIR", tmp_.c_str(), 1);
  }
  void TearDown() override {
    // A variable that was unset must be unset again, which is not the same as setting it to an
    // empty value.
    if (old_tmpdir_) {
      ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  // Serves the start page, the manifest and the package, an installer that records how it was
  // started and then runs the shell lines `then`.
  void serve(Offer offer, bool tamper = false, const std::string& then = {}) {
    package_ = "MZ=1\nprintf '%s\\n' \"$0\" \"$*\" > '" + record().string() + ".part'\nmv '" +
               record().string() + ".part' '" + record().string() + "'\n" + then;
    const fs::path file = home_.path() / ("ZARVO-TV-" NEWER_VERSION "-setup.exe");
    write_file(file, package_);
    const std::string url =
        "https://127.0.0.1:" + std::to_string(UPDATE_PORT) + std::string(kPackagePath);
    manifest_ =
        release_manifest({.tool = RELEASE_TOOL,
                          .signing_key = SIGNING_KEY,
                          .version = offer == Offer::kNewer ? "v" NEWER_VERSION : CURRENT_VERSION,
                          .url = url,
                          .platforms = {"linux-x86_64"}},
                         file);
    if (tamper) {
      package_[package_.size() - 2] ^= 0x01;  // one byte of the served package differs
    }

    service_.emplace(Transport::kDemoCertificate, UPDATE_PORT);
    service_->routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<!doctype html><body style='background:#203040'>", "text/html");
    });
    offer_update(*service_, std::string(kUpdatePath), manifest_, std::string(kPackagePath),
                 package_);
    service_->start();
  }

  ClientProcess start_client() {
    // Taken before the launch, so the measured time is never shorter than the client's own delay
    // and the eight-second lower bounds hold.
    started_ = Clock::now();
    return ClientProcess(MIRV_UPDATE, home_.path());
  }

  // Needs a running service, as does downloads(). Both count over the service's whole life, so the
  // numbers add up across several client starts.
  std::size_t checks() const { return service_->requests_to("/api/").size(); }
  std::size_t downloads() const { return service_->requests_at(kPackagePath).size(); }
  fs::path record() const { return home_.path() / "installer-record"; }

  // The zero timeout asks about this moment instead of waiting for a prompt to appear.
  static bool prompt_shown() { return wait_for_window(kPromptTitle, 0ms).has_value(); }

  // Waits for the program's own first line on standard error.
  static std::vector<std::string> wait_for_own_line(ClientProcess& client) {
    return wait_for_own_lines(client, 30s);
  }

  TempDir home_{"zarvo-home"};
  std::optional<std::string> old_tmpdir_;
  fs::path tmp_;
  // Empty until a test creates it, which lets a test run with nothing listening on the port.
  std::optional<TestServer> service_;
  std::string package_;
  std::string manifest_;
  Clock::time_point started_;
};

TEST_F(UpdateFlowTest, TheRunningVersionOnOfferChangesNothing) {
  serve(Offer::kRunningVersion);
  auto client = start_client();
  ASSERT_TRUE(wait_for_window(kMainTitle, 10s).has_value()) << client.stderr_text();
  const auto check = service_->wait_for("/api/", 30s);
  ASSERT_TRUE(check.has_value());
  EXPECT_GE(check->at - started_, 8s);
  EXPECT_EQ(check->path, kUpdatePath);
  // Leaves time for a second check, a download or a prompt to show up before their absence is
  // asserted.
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(checks(), 1u);
  EXPECT_EQ(downloads(), 0u);
  EXPECT_FALSE(prompt_shown());
  EXPECT_TRUE(client.running());
  EXPECT_EQ(own_lines(client.stderr_text()), std::vector<std::string>{});
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

TEST_F(UpdateFlowTest, AnUnreachableHostLeavesOneLineAndTheWindow) {
  // Nothing listens on the port: neither the page nor the check gets through.
  auto client = start_client();
  ASSERT_TRUE(wait_for_window(kMainTitle, 10s).has_value()) << client.stderr_text();
  const auto lines = wait_for_own_line(client);
  EXPECT_GE(Clock::now() - started_, 8s);
  ASSERT_EQ(lines.size(), 1u) << client.stderr_text();
  EXPECT_TRUE(lines[0].starts_with(kFailurePrefix)) << lines[0];
  // Only this part is compared, because the line may go on with the system's reason for the
  // failure.
  EXPECT_NE(lines[0].find("error sending request for url (https://127.0.0.1:" +
                          std::to_string(UPDATE_PORT) + std::string(kUpdatePath) + ")"),
            std::string::npos)
      << lines[0];
  // A client that retried or repeated its report would add a second line in this time.
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(own_lines(client.stderr_text()).size(), 1u);
  EXPECT_TRUE(client.running());
  EXPECT_TRUE(wait_for_window(kMainTitle, 0ms).has_value());
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

TEST_F(UpdateFlowTest, AnEndlessManifestLeavesOneLineAndTheWindow) {
  // The endpoint streams `{"version":"2.0.0","notes":"aaaa…` for as long as the client reads.
  service_.emplace(Transport::kDemoCertificate, UPDATE_PORT);
  service_->routes().Get(
      std::string(kUpdatePath), [](const httplib::Request&, httplib::Response& res) {
        respond_endless(res, R"({"version":"2.0.0","notes":")", "application/json");
      });
  service_->start();
  auto client = start_client();
  ASSERT_TRUE(wait_for_window(kMainTitle, 10s).has_value()) << client.stderr_text();
  const auto lines = wait_for_own_line(client);
  ASSERT_EQ(lines.size(), 1u) << client.stderr_text();
  // The stream has no end, so the report can only come from the client's own size limit. The whole
  // line is compared, since no system text is part of it.
  EXPECT_EQ(lines[0], std::string(kFailurePrefix) +
                          "error decoding response body for url (https://127.0.0.1:" +
                          std::to_string(UPDATE_PORT) + std::string(kUpdatePath) +
                          "): the manifest is larger than 64 MiB");
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(own_lines(client.stderr_text()).size(), 1u);
  EXPECT_TRUE(client.running());
  EXPECT_TRUE(wait_for_window(kMainTitle, 0ms).has_value());
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

TEST_F(UpdateFlowTest, APackageThatFailsVerificationIsNeverOffered) {
  serve(Offer::kNewer, /*tamper=*/true);
  auto client = start_client();
  ASSERT_TRUE(wait_for_window(kMainTitle, 10s).has_value()) << client.stderr_text();
  const auto lines = wait_for_own_line(client);
  ASSERT_EQ(lines.size(), 1u) << client.stderr_text();
  EXPECT_EQ(lines[0], std::string(kFailurePrefix) + "The signature verification failed");
  // The package is fetched before it can be verified, so one download is expected; a second would
  // mean a retry after the failure.
  EXPECT_EQ(downloads(), 1u);
  std::this_thread::sleep_for(2s);
  EXPECT_FALSE(prompt_shown());
  EXPECT_TRUE(client.running());
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
  // Checked after the client has exited, so it also covers anything written during shutdown.
  EXPECT_TRUE(fs::is_empty(tmp_));
}

TEST_F(UpdateFlowTest, LaterAsksAgainEachStartAndInstallRunsTheInstaller) {
  serve(Offer::kNewer);

  // First start: the prompt comes after the check and a verified download; Escape declines.
  {
    // The inner scope ends this client before the next one starts; both would use the same window
    // titles.
    auto client = start_client();
    ASSERT_TRUE(wait_for_window(kMainTitle, 10s).has_value()) << client.stderr_text();
    const auto prompt = wait_for_window(kPromptTitle, 30s);
    ASSERT_TRUE(prompt.has_value()) << client.stderr_text();
    EXPECT_GE(Clock::now() - started_, 8s);
    EXPECT_EQ(run("xdotool getwindowname " + *prompt), kPromptTitle);
    EXPECT_EQ(downloads(), 1u);
    std::this_thread::sleep_for(1s);  // let it finish drawing
    const std::string shot = std::string(SCREENSHOT_DIR) + "/update-prompt.png";
    EXPECT_EQ(run_status({"import", "-window", "root", shot}), 0);

    press_keys(*prompt, "--clearmodifiers Escape");
    EXPECT_TRUE(eventually([] { return !prompt_shown(); }, 10s));
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(client.running());
    // Declining must leave no trace: the installer has not run and the client stays up without a
    // word on standard error.
    EXPECT_FALSE(fs::exists(record()));
    EXPECT_TRUE(fs::is_empty(tmp_)) << "nothing is written before the user agrees";
    EXPECT_EQ(own_lines(client.stderr_text()), std::vector<std::string>{});
    close_window(kMainTitle);
    ASSERT_EQ(client.wait_exit(10s), 0);
  }

  // Second start: nothing was kept, so the package is fetched again and the user asked again.
  // The prompt has no owner, so the main window can still be closed while it is up.
  {
    auto client = start_client();
    ASSERT_TRUE(wait_for_window(kPromptTitle, 40s).has_value()) << client.stderr_text();
    // The service has stayed up since the first start, so two means one new check, and likewise
    // one new download.
    EXPECT_EQ(checks(), 2u);
    EXPECT_EQ(downloads(), 2u);
    close_window(kMainTitle);
    ASSERT_EQ(client.wait_exit(10s), 0);
    EXPECT_FALSE(fs::exists(record()));
  }

  // Third start: Return presses the default button, "지금 설치".
  auto client = start_client();
  const auto prompt = wait_for_window(kPromptTitle, 40s);
  ASSERT_TRUE(prompt.has_value()) << client.stderr_text();
  EXPECT_EQ(downloads(), 3u);
  press_keys(*prompt, "--clearmodifiers Return");
  // The main window is not closed here: accepting the update has to end the client by itself, with
  // status 0.
  EXPECT_EQ(client.wait_exit(15s), 0) << client.stderr_text();
  // The installer is a separate process and may still be at work when the client is gone, so the
  // record is polled for.
  ASSERT_TRUE(eventually([&] { return fs::exists(record()); }, 10s)) << "the installer did not run";
  const std::string recorded = read_file(record());
  // The record reads "<installer path>\n/P /R /UPDATE /ARGS\n". The text before the first newline
  // is the path, and the rest must match the arguments exactly.
  const std::size_t newline = recorded.find('\n');
  const fs::path installer = recorded.substr(0, newline);
  EXPECT_EQ(recorded.substr(newline + 1), "/P /R /UPDATE /ARGS\n");
  // The client names the file itself: the served name has "ZARVO-TV" and "setup", the written one
  // a space and "installer".
  EXPECT_EQ(installer.filename(), "ZARVO TV-" NEWER_VERSION "-installer.exe");
  // Going up two levels must reach the temporary folder, so the installer sits in a subfolder of
  // its own.
  EXPECT_EQ(installer.parent_path().parent_path(), tmp_);
  EXPECT_EQ(read_file(installer), package_);
  EXPECT_EQ(own_lines(client.stderr_text()), std::vector<std::string>{});
}

// The installer starts the new version as soon as it is done (here at once, while the old client
// may not have ended yet): the new version runs on its own, not handed over to the old one, and
// is the user's one client from then on.
TEST_F(UpdateFlowTest, TheVersionTheInstallerStartsIsTheOneClient) {
  const fs::path restarted = home_.path() / "restarted.pid";
  serve(Offer::kNewer, false,
        "'" MIRV_UPDATE "' >/dev/null 2>&1 &\necho $! > '" + restarted.string() + ".part'\nmv '" +
            restarted.string() + ".part' '" + restarted.string() + "'\n");
  auto client = start_client();
  const auto prompt = wait_for_window(kPromptTitle, 30s);
  ASSERT_TRUE(prompt.has_value()) << client.stderr_text();
  press_keys(*prompt, "--clearmodifiers Return");
  EXPECT_EQ(client.wait_exit(15s), 0) << client.stderr_text();
  ASSERT_TRUE(eventually([&] { return fs::exists(restarted); }, 10s))
      << "the installer did not run";
  const pid_t pid = std::stoi(read_file(restarted));
  const auto alive = [pid] { return ::kill(pid, 0) == 0; };

  const auto window = wait_for_window(kMainTitle, 15s);
  EXPECT_TRUE(window.has_value()) << "the new version has no window";
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(alive()) << "the new version ended";
  EXPECT_EQ(windows_titled(kMainTitle), 1u);

  ClientProcess again(MIRV_UPDATE, home_.path(), {}, home_.path() / "again-stderr.txt");
  EXPECT_EQ(again.wait_exit(15s), 0) << "a later start did not hand over to the new version";
  EXPECT_EQ(windows_titled(kMainTitle), 1u);
  EXPECT_TRUE(alive());

  close_window(kMainTitle);
  EXPECT_TRUE(eventually([&] { return !alive(); }, 10s));
  if (alive()) {
    ::kill(pid, SIGKILL);
  }
}

}  // namespace
}  // namespace zarvo::testing
