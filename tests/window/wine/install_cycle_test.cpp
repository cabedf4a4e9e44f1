// The Windows installer under Wine, each case in a prefix of its own made afresh: a silent
// per-user install, the installed client finding the next version on a loopback service, the
// update that replaces it and starts the new version, and the uninstaller; every file signed as a
// release signs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "support/desktop.h"
#include "support/files.h"
#include "support/https_server.h"
#include "support/tools.h"
#include "support/wait.h"
#include "support/wine_client.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProduct = "ZARVO TV";
constexpr std::string_view kUninstallKey =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" IDENTIFIER;
constexpr std::string_view kCheckPath = "/api/app/update/windows/x86_64/" CURRENT_VERSION;
constexpr std::string_view kNextCheckPath = "/api/app/update/windows/x86_64/" NEWER_VERSION;
constexpr std::string_view kPackagePath = "/update/ZARVO-TV-" NEWER_VERSION "-setup.exe";

fs::path installer_of(std::string_view version) {
  return fs::path(INSTALLERS) / (std::string(kProduct) + "-" + std::string(version) + "-setup.exe");
}

class InstallCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = env_path("WINEPREFIX");
    win_bin_ = env_path("ZARVO_WIN_BIN");
    ASSERT_FALSE(prefix_.empty() || win_bin_.empty()) << "WINEPREFIX and ZARVO_WIN_BIN are needed";
    ASSERT_EQ(run_status({PREFIX_SCRIPT}), 0) << "no fresh Wine prefix";
    for (const auto& entry : fs::directory_iterator(prefix_ / "drive_c" / "users")) {
      if (entry.path().filename() != "Public") {
        user_ = entry.path();
      }
    }
    ASSERT_FALSE(user_.empty());
    fs::create_directories(shots_);
  }

  void TearDown() override {
    // The client the installer started is no child of this test: the prefix's server ends it.
    (void)run_status({"wineserver", "-k"});
  }

  // A path under the prefix's drive C:, as Windows programs there write it.
  std::string c_path(const fs::path& path) const {
    std::string out = "C:\\" + path.lexically_relative(prefix_ / "drive_c").string();
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
  }

  fs::path local() const { return user_ / "AppData" / "Local"; }
  fs::path install_folder() const { return local() / "Programs" / kProduct; }
  fs::path data_folder() const { return local() / IDENTIFIER; }
  fs::path shortcut() const {
    return user_ / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs" /
           (std::string(kProduct) + ".lnk");
  }

  // A Windows program run to its end under Wine, in this case's prefix.
  static ToolOutput wine(std::vector<std::string> argv) {
    argv.insert(argv.begin(), "wine");
    return run_captured(argv);
  }

  // "1.14.0.0\n1.14.0": the fixed version and the ProductVersion text of a file, as Windows reads
  // them; empty without a version resource.
  std::string version_of(const fs::path& file) const {
    const ToolOutput probe = wine({(win_bin_ / "version_probe.exe").string(), windows_path(file)});
    std::string text = probe.status == 0 ? probe.out : std::string();
    std::erase(text, '\r');  // the console's line ends
    return text;
  }

  // The values of the Uninstall key, by name; empty when there is no key.
  static std::map<std::string, std::string> uninstall_entry() {
    const ToolOutput query = wine({"reg", "query", std::string(kUninstallKey)});
    std::map<std::string, std::string> values;
    if (query.status != 0) {
      return values;
    }
    std::istringstream lines(query.out);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      std::istringstream words(line);
      std::string name;
      std::string type;
      if (words >> name >> type && type.starts_with("REG_")) {
        std::string value;
        std::getline(words >> std::ws, value);
        values[name] = value;
      }
    }
    return values;
  }

  // The Authenticode check of the release tool: signed, verifying against the build's throwaway
  // certificate, with the version resource of `version`. Empty when it holds, else why not.
  static std::string signature_fault(const fs::path& file, std::string_view version) {
    const ToolOutput check = run_captured({AUTHENTICODE_TOOL, "verify", "--ca", AUTHENTICODE_CA,
                                           "--version", std::string(version), file.string()});
    return check.status == 0 ? std::string() : check.err + check.out;
  }

  bool program_files_gone() const {
    return !fs::exists(install_folder() / "mirv.exe") &&
           !fs::exists(install_folder() / "WebView2Loader.dll") &&
           !fs::exists(install_folder() / "uninstall.exe") && !fs::exists(shortcut());
  }

  // The uninstaller runs from a copy of itself in the temporary folder and returns at once: the
  // end shows in the files.
  void uninstall(std::vector<std::string> switches) {
    switches.insert(switches.begin(), windows_path(install_folder() / "uninstall.exe"));
    ASSERT_EQ(wine(switches).status, 0);
    EXPECT_TRUE(eventually([&] { return program_files_gone(); }, 60s))
        << "the uninstaller left the program behind";
    EXPECT_FALSE(fs::exists(install_folder()));
    EXPECT_TRUE(uninstall_entry().empty()) << "the Uninstall entry is still there";
  }

  TempDir home_{"zarvo-install"};
  fs::path prefix_;
  fs::path win_bin_;
  fs::path user_;
  fs::path shots_ = env_path("ZARVO_SHOTS");
};

TEST_F(InstallCycleTest, InstallUpdateToTheNextVersionAndUninstall) {
  // A silent install: files, shortcut, Uninstall entry and versions.
  const fs::path current = installer_of(CURRENT_VERSION);
  EXPECT_EQ(version_of(current), CURRENT_VERSION ".0\n" CURRENT_VERSION "\n");
  ASSERT_EQ(wine({current.string(), "/S"}).status, 0);
  ASSERT_TRUE(fs::exists(install_folder() / "mirv.exe")) << install_folder();
  EXPECT_TRUE(fs::exists(install_folder() / "WebView2Loader.dll"));
  EXPECT_TRUE(fs::exists(install_folder() / "uninstall.exe"));
  EXPECT_EQ(version_of(install_folder() / "mirv.exe"), CURRENT_VERSION ".0\n" CURRENT_VERSION "\n");
  // What Windows checks: the installer, and the program and uninstaller it wrote, each signed;
  // Microsoft's loader as the SDK ships it.
  for (const fs::path& file :
       {current, install_folder() / "mirv.exe", install_folder() / "uninstall.exe"}) {
    EXPECT_EQ(signature_fault(file, CURRENT_VERSION), "") << file;
  }
  std::string sdk_loader = read_file(SDK_LOADER_NOTE);
  std::erase(sdk_loader, '\n');
  const ToolOutput loader = run_captured({AUTHENTICODE_TOOL, "loader", "--reference", sdk_loader,
                                          (install_folder() / "WebView2Loader.dll").string()});
  EXPECT_EQ(loader.status, 0) << loader.err;
  ASSERT_TRUE(fs::exists(shortcut())) << shortcut();
  EXPECT_NE(read_file(shortcut()).find("mirv.exe"), std::string::npos)
      << "the shortcut does not lead to the program";
  const std::string folder = c_path(install_folder());
  auto entry = uninstall_entry();
  EXPECT_EQ(entry["DisplayName"], kProduct);
  EXPECT_EQ(entry["DisplayVersion"], CURRENT_VERSION);
  EXPECT_EQ(entry["Publisher"], MAKER_NAME);
  EXPECT_EQ(entry["UninstallString"], "\"" + folder + "\\uninstall.exe\"");
  EXPECT_EQ(entry["DisplayIcon"], "\"" + folder + "\\mirv.exe\",0");
  EXPECT_EQ(entry["InstallLocation"], folder);
  EXPECT_NE(entry["EstimatedSize"], "0x0");

  // The next version on offer, as the release tool signs it for the Windows platform keys.
  const fs::path next = home_.path() / installer_of(NEWER_VERSION).filename();
  fs::copy_file(installer_of(NEWER_VERSION), next);
  const std::string manifest =
      release_manifest({.tool = RELEASE_TOOL,
                        .signing_key = SIGNING_KEY,
                        .version = NEWER_VERSION,
                        .url = "https://" UPDATE_HOST + std::string(kPackagePath),
                        .platforms = {"windows-x86_64-nsis"}},
                       next);
  TestServer service(Transport::kDemoCertificate, UPDATE_PORT);
  offer_update(service, std::string(kCheckPath), manifest, std::string(kPackagePath),
               read_file(next));
  service.routes().Get(std::string(kNextCheckPath),
                       [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  service.start();

  // The installed client finds it, asks, and on Return starts the installer and ends.
  WineClient client({.program = install_folder() / "mirv.exe",
                     .arguments = {},
                     .runtime_folder = win_bin_ / "webview2-runtime",
                     .work_folder = home_.path() / "client",
                     .environment = {}});
  ASSERT_TRUE(wait_for_window(kMainTitle, 60s).has_value()) << client.stderr_text();
  const auto prompt = wait_for_window(kPromptTitle, 60s);
  ASSERT_TRUE(prompt.has_value()) << client.stderr_text();
  press_keys(*prompt, "--clearmodifiers Return");
  EXPECT_EQ(client.wait_exit(30s), 0) << client.stderr_text();

  // The installer replaced the program in its folder and started the new version, which asks
  // for updates as the next version, in a main window of its own, on the same data folder. (The
  // files are read only then: a reader holding mirv.exe open would keep the installer from
  // replacing it.)
  const bool started = service.wait_for(kNextCheckPath, 120s).has_value();
  if (!started) {
    static_cast<void>(run_status({"import", "-window", "root", shots_ / "wine-update-failed.png"}));
  }
  ASSERT_TRUE(started) << "the next version did not start; " << client.stderr_text();
  EXPECT_EQ(version_of(install_folder() / "mirv.exe"), NEWER_VERSION ".0\n" NEWER_VERSION "\n");
  EXPECT_EQ(signature_fault(install_folder() / "mirv.exe", NEWER_VERSION), "");
  EXPECT_EQ(signature_fault(install_folder() / "uninstall.exe", NEWER_VERSION), "");
  EXPECT_TRUE(wait_for_window(kMainTitle, 30s).has_value());
  std::vector<std::string> data_folders;
  for (const auto& record : client.records()) {
    if (record.is_object() && record.value("event", "") == "environment") {
      data_folders.push_back(record.value("userDataFolder", ""));
    }
  }
  ASSERT_EQ(data_folders.size(), 2u) << "one web view for each version";
  EXPECT_EQ(data_folders[0], data_folders[1]);
  EXPECT_EQ(data_folders[0], c_path(data_folder()));
  entry = uninstall_entry();
  EXPECT_EQ(entry["DisplayVersion"], NEWER_VERSION);
  EXPECT_EQ(entry["InstallLocation"], folder);
  const std::string shot = shots_ / "wine-updated-client.png";
  EXPECT_EQ(run_status({"import", "-window", "root", shot}), 0);

  // Uninstalled with the program closed: nothing of the program is left; the login stays.
  close_window(kMainTitle);
  uninstall({"/S"});
  EXPECT_TRUE(fs::is_directory(data_folder())) << "the user's data folder went without asking";
}

// Without a runtime the passive installer installs all the same and tells the user where to get
// one, which holds it open until the user has read it; an update waits for the running program;
// the uninstaller removes the data folder only when asked; /R and /ARGS start the program with
// the arguments given.
TEST_F(InstallCycleTest, WithoutARuntimeAPassiveInstallSaysWhereToGetOne) {
  ChildProcess installer;
  ASSERT_EQ(
      installer.start({"wine", installer_of(CURRENT_VERSION).string(), "/P"},
                      changed_environment({{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", std::nullopt}}),
                      {.in = "/dev/null", .out = {}, .err = {}}),
      0);
  ASSERT_TRUE(eventually([&] { return fs::exists(install_folder() / "uninstall.exe"); }, 60s));
  EXPECT_FALSE(installer.wait_exit(5s).has_value())
      << "the installer closed without saying that the runtime is missing";
  const auto message = wait_for_window("^" + std::string(kProduct), 10s);
  ASSERT_TRUE(message.has_value());
  const std::string shot = shots_ / "wine-installer-no-runtime.png";
  EXPECT_EQ(run_status({"import", "-window", "root", shot}), 0);
  run_tool({"xdotool", "key", "--clearmodifiers", "Return"});
  EXPECT_EQ(installer.wait_exit(30s), 0);
  EXPECT_EQ(version_of(install_folder() / "mirv.exe"), CURRENT_VERSION ".0\n" CURRENT_VERSION "\n");

  // An update waits a bounded time for a program that does not end (here, one that shows the
  // missing-runtime dialog), then changes nothing and says so; once it has ended, it goes ahead.
  ChildProcess program;
  ASSERT_EQ(
      program.start({"wine", (install_folder() / "mirv.exe").string()},
                    changed_environment({{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", std::nullopt}}),
                    {.in = "/dev/null", .out = {}, .err = {}}),
      0);
  const auto missing_runtime = wait_for_window("^Error$", 60s);
  ASSERT_TRUE(missing_runtime.has_value());
  const fs::path next = installer_of(NEWER_VERSION);
  EXPECT_EQ(wine({next.string(), "/S", "/UPDATE"}).status, 3) << "refused while it runs";
  EXPECT_EQ(version_of(install_folder() / "mirv.exe"), CURRENT_VERSION ".0\n" CURRENT_VERSION "\n");
  EXPECT_EQ(uninstall_entry()["DisplayVersion"], CURRENT_VERSION);
  press_keys(*missing_runtime, "--clearmodifiers Return");
  EXPECT_TRUE(program.wait_exit(30s).has_value());
  EXPECT_EQ(wine({next.string(), "/S", "/UPDATE"}).status, 0);
  EXPECT_EQ(version_of(install_folder() / "mirv.exe"), NEWER_VERSION ".0\n" NEWER_VERSION "\n");

  write_file(data_folder() / "EBWebView" / "Cookies", "a login");
  uninstall({"/S", "/REMOVEDATA"});
  EXPECT_FALSE(fs::exists(data_folder())) << "the data folder stayed though the user asked";

  // /R starts the program with what follows /ARGS as it stands (here a recorder of its command
  // line in the program's place); a switch the installer does not know is ignored.
  ASSERT_EQ(wine({(fs::path(INSTALLERS) / "recorder-setup.exe").string(), "/S", "/NOSUCHSWITCH",
                  "/R", "/ARGS", "--start-minimized", "C:\\My Files\\a b"})
                .status,
            0);
  const fs::path record = install_folder() / "installer-args.txt";
  ASSERT_TRUE(eventually([&] { return fs::exists(record); }, 30s)) << "the program was not started";
  EXPECT_EQ(read_file(record), R"(--start-minimized "C:\My Files\a b")");
}

}  // namespace
}  // namespace zarvo::testing
