// The web view stand-in under Wine, driven by its probe: the SDK's real loader finds the stand-in
// in the runtime folder, and the records of both show that completions and events arrive later,
// on the UI thread, in the runtime's order, that the page's side (messages, resources, a bad
// certificate, full screen, window.close()) reaches the host, and that after Close the runtime
// lets go of every handler and object.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/desktop.h"
#include "support/files.h"
#include "support/wine_client.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr auto kWait = 60s;
constexpr std::string_view kProbeTitle = "ZARVO stand-in probe";
// HRESULTs and enumeration values as the records show them (numbers from the SDK's header).
constexpr unsigned long kNoInterface = 0x80004002;
constexpr unsigned long kInvalidArg = 0x80070057;
constexpr unsigned long kFileNotFound = 0x80070002;
constexpr int kCertificateIsInvalid = 5;
constexpr int kAlwaysAllow = 0;
constexpr int kDark = 2;

class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("ZARVO_WIN_BIN");
    ASSERT_TRUE(bin != nullptr && std::getenv("WINEPREFIX") != nullptr)
        << "WINEPREFIX and ZARVO_WIN_BIN are needed";
    probe_ = fs::path(bin) / "standin-probe" / "standin_probe.exe";
    runtime_ = fs::path(bin) / "webview2-runtime";
    ASSERT_TRUE(fs::exists(probe_)) << probe_;
    ASSERT_TRUE(fs::exists(runtime_ / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll"));
  }

  WineClient start(const fs::path& runtime, std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {windows_path(user_data_)};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return WineClient({.program = probe_,
                       .arguments = arguments,
                       .runtime_folder = runtime,
                       .work_folder = work_.path() / "run",
                       .environment = {}});
  }

  // The record, which must come; its line.
  static WineClient::Record expect(const WineClient& client, const WineClient::Predicate& matches,
                                   std::size_t from = 0) {
    const auto found = client.wait_for(matches, kWait, from);
    if (!found) {
      ADD_FAILURE() << "a record did not come; the log:\n" << read_file(client.log_path());
      return {0, json::object()};
    }
    return *found;
  }

  static WineClient::Predicate step(std::string name, json fields = json::object()) {
    fields["step"] = std::move(name);
    return event_is("probe", std::move(fields));
  }

  TempDir work_{"zarvo-standin"};
  fs::path user_data_ = work_.path() / "user data" / "EBWebView host";
  fs::path probe_;
  fs::path runtime_;
};

TEST_F(StandinTest, TheLoaderFindsTheStandinAndEveryCallbackComesLaterOnTheUiThread) {
  WineClient client = start(runtime_);

  // The loader takes the version from the DLL's resource; the environment reports its own.
  const auto version = expect(client, step("version"));
  EXPECT_EQ(version.value["hr"], 0u);
  EXPECT_EQ(version.value["value"], STANDIN_VERSION);

  // The options object is the host's own, read version by version; the folder is made.
  const auto environment = expect(client, event_is("environment"));
  const json& options = environment.value;
  EXPECT_EQ(options["userDataFolder"], windows_path(user_data_));
  EXPECT_EQ(options["AdditionalBrowserArguments"], "--probe-switch");
  EXPECT_EQ(options["Language"], "ko-KR");
  EXPECT_EQ(options["TargetCompatibleBrowserVersion"], "143.0.3650.58");
  EXPECT_EQ(options["ExclusiveUserDataFolderAccess"], true);
  EXPECT_EQ(options["EnableTrackingPrevention"], false);
  EXPECT_EQ(options["ChannelSearchKind"], 1);
  EXPECT_EQ(options["ReleaseChannels"], 3);
  for (const char* absent : {"IsCustomCrashReportingEnabled", "CustomSchemeRegistrations",
                             "AreBrowserExtensionsEnabled", "ScrollBarStyle"}) {
    EXPECT_EQ(options[absent], "absent") << absent;
  }

  // Completions come after the call that asked for them has returned, on the caller's thread.
  const auto returned = expect(client, step("createEnvironmentReturned", {{"hr", 0}}));
  const auto completed = expect(client, step("environmentCompleted"), returned.line);
  EXPECT_GT(returned.line, environment.line);
  EXPECT_EQ(completed.value["insideCall"], false);
  EXPECT_EQ(completed.value["uiThread"], true);
  EXPECT_EQ(completed.value["version"], STANDIN_VERSION);
  EXPECT_TRUE(fs::is_directory(user_data_));
  const auto controller_returned = expect(client, step("createControllerReturned", {{"hr", 0}}));
  const auto controller = expect(client, step("controllerCompleted"), controller_returned.line);
  EXPECT_EQ(controller.value["insideCall"], false);
  EXPECT_EQ(controller.value["uiThread"], true);
  EXPECT_NE(expect(client, event_is("controller")).value["parent"], 0);

  // What the host set is recorded; what it did not set reads as the runtime's default.
  EXPECT_TRUE(client.wait_for(
      event_is("background", {{"a", 255}, {"r", 0x20}, {"g", 0x60}, {"b", 0xA0}}), kWait));
  EXPECT_GT(expect(client, event_is("bounds")).value["width"], 0);
  EXPECT_TRUE(client.wait_for(
      event_is("setting", {{"name", "IsStatusBarEnabled"}, {"value", false}}), kWait));
  const auto settings = expect(client, step("settingsRead"));
  EXPECT_EQ(settings.value["IsScriptEnabled"], true);
  EXPECT_EQ(settings.value["IsPasswordAutosaveEnabled"], false);
  EXPECT_EQ(settings.value["IsStatusBarEnabled"], false);
  EXPECT_TRUE(client.wait_for(event_is("colorScheme", {{"value", kDark}}), kWait));
  EXPECT_EQ(expect(client, step("newerInterface")).value["hr"], kNoInterface);
  EXPECT_TRUE(client.wait_for(
      event_is("filter", {{"uri", "https://app.zarvo.test/*"}, {"context", 0}, {"sourceKinds", 1}}),
      kWait));

  // Both scripts were registered before the host navigated; the navigation's events follow in
  // order, and the handler the host removed is never called.
  const auto navigate = expect(client, event_is("navigate"));
  EXPECT_EQ(navigate.value["pendingScripts"], 0);
  EXPECT_EQ(navigate.value["uri"], "https://app.zarvo.test/index.html");
  std::size_t at = navigate.line;
  for (const char* name :
       {"NavigationStarting", "SourceChanged", "ContentLoading", "NavigationCompleted"}) {
    at = expect(client, event_is("raise", {{"name", name}}), at).line;
  }
  EXPECT_EQ(expect(client, event_is("raise", {{"name", "NavigationStarting"}})).value["handlers"],
            0);
  const auto loaded = expect(client, step("navigationCompleted", {{"success", true}}), at);
  EXPECT_EQ(loaded.value["source"], "https://app.zarvo.test/index.html");

  // The controller's window shows the host's background colour over its client area.
  const auto window = wait_for_window(kProbeTitle, kWait);
  ASSERT_TRUE(window.has_value());
  std::this_thread::sleep_for(1s);  // let it paint
  const Geometry area = window_geometry(*window);
  EXPECT_EQ(screen_pixel(area.x + area.width / 2, area.y + area.height / 2), "2060a0");

  // The page's side reaches the host, and the host's answers come back.
  client.send(
      {{"do", "message"}, {"source", "https://app.zarvo.test/index.html"}, {"string", "ping ☃"}});
  EXPECT_TRUE(
      client.wait_for(event_is("posted", {{"kind", "string"}, {"text", "echo: ping ☃"}}), kWait));
  client.send({{"do", "message"}, {"source", "https://app.zarvo.test/"}, {"json", {{"n", 1}}}});
  const auto json_message =
      expect(client, step("message", {{"source", "https://app.zarvo.test/"}}));
  EXPECT_EQ(json_message.value["stringHr"], kInvalidArg);
  EXPECT_TRUE(client.wait_for(
      event_is("posted", {{"kind", "json"}, {"text", R"({"got":{"n":1}})"}}), kWait));

  client.send({{"do", "request"}, {"uri", "https://app.zarvo.test/hello.txt"}});
  const auto response = expect(client, event_is("response"));
  EXPECT_EQ(response.value["uri"], "https://app.zarvo.test/hello.txt");
  EXPECT_EQ(response.value["status"], 200);
  EXPECT_EQ(response.value["reason"], "OK");
  EXPECT_EQ(response.value["headers"], "Content-Type: text/plain; charset=utf-8");
  EXPECT_EQ(response.value["body"], "hello from the host");
  client.send({{"do", "request"}, {"uri", "https://app.zarvo.test/style.css"}, {"context", 2}});
  EXPECT_TRUE(client.wait_for(event_is("noResponse", {{"uri", "https://app.zarvo.test/style.css"}}),
                              kWait));
  // Unanswered, it goes on to the network, as the runtime fetches it itself.
  EXPECT_TRUE(client.wait_for(event_is("network", {{"uri", "https://app.zarvo.test/style.css"},
                                                   {"address", "app.zarvo.test:443"}}),
                              kWait));
  client.send({{"do", "request"}, {"uri", "https://elsewhere.test/app.js"}});
  EXPECT_TRUE(
      client.wait_for(event_is("unfiltered", {{"uri", "https://elsewhere.test/app.js"}}), kWait));

  // The host defers its answer to a bad certificate; the action counts once it completes.
  client.send({{"do", "certificate"},
               {"uri", "https://tv.zarvo.test/"},
               {"pem", "LEAF"},
               {"chain", {"ISSUER", "ROOT"}}});
  const auto seen = expect(client, step("certificate"));
  EXPECT_EQ(seen.value["status"], kCertificateIsInvalid);
  EXPECT_EQ(seen.value["pem"], "LEAF");
  EXPECT_EQ(seen.value["chainLength"], 2);
  const auto deferred = expect(client, event_is("deferralCompleted"), seen.line);
  EXPECT_EQ(expect(client, event_is("certificateAction"), seen.line).line, deferred.line + 1);
  EXPECT_TRUE(client.wait_for(
      event_is("certificateAction", {{"uri", "https://tv.zarvo.test/"}, {"action", kAlwaysAllow}}),
      kWait));

  client.send({{"do", "fullscreen"}, {"on", true}});
  EXPECT_EQ(expect(client, step("fullscreen")).value["contains"], true);

  // window.close(): the host closes, the browser process exits, the host lets go of the
  // environment; the runtime holds no handler and has destroyed its objects; the probe ends with 0.
  client.send({{"do", "close"}});
  EXPECT_TRUE(client.wait_for(event_is("closed", {{"byHost", true}}), kWait));
  const auto exited = expect(client, step("browserProcessExited"));
  EXPECT_EQ(exited.value["uiThread"], true);
  const auto references = expect(client, step("references"));
  EXPECT_EQ(references.value["others"].size(), 12u);
  for (const auto& [name, others] : references.value["others"].items()) {
    EXPECT_EQ(others, 0) << name;
  }
  for (const char* object : {"Controller", "WebView", "Environment"}) {
    EXPECT_TRUE(client.wait_for(event_is("destroyed", {{"object", object}}), kWait)) << object;
  }
  EXPECT_EQ(client.wait_exit(kWait), 0) << client.stderr_text();
  EXPECT_FALSE(client.wait_for(step("removedHandlerCalled"), 0ms));
  EXPECT_FALSE(client.wait_for(event_is("wrongThread"), 0ms));
  EXPECT_FALSE(client.wait_for(event_is("badCommand"), 0ms));
}

TEST_F(StandinTest, NavigatingBeforeTheScriptsAreRegisteredShowsInTheRecord) {
  WineClient client = start(runtime_, {"--navigate-early"});
  const auto navigate = expect(client, event_is("navigate"));
  EXPECT_EQ(navigate.value["pendingScripts"], 2);
  // Their completions still come, after the call.
  EXPECT_GT(expect(client, event_is("completion",
                                    {{"name", "AddScriptToExecuteOnDocumentCreated"}, {"id", "2"}}))
                .line,
            navigate.line);
  client.send({{"do", "close"}});
  EXPECT_EQ(client.wait_exit(kWait), 0) << client.stderr_text();
}

// A runtime older than the host's target reports its version, and its environment is refused
// with "file not found", which the loader hands back from the call.
TEST_F(StandinTest, AnOlderRuntimeRefusesANewerTarget) {
  WineClient client = start(runtime_.parent_path() / "webview2-runtime-old");
  EXPECT_EQ(expect(client, step("version")).value["value"], STANDIN_OLD_VERSION);
  const auto refused = expect(client, event_is("incompatible"));
  EXPECT_EQ(refused.value["target"], "143.0.3650.58");
  EXPECT_EQ(expect(client, step("createEnvironmentReturned")).value["hr"], kFileNotFound);
  EXPECT_EQ(client.wait_exit(kWait), 4) << client.stderr_text();
  EXPECT_FALSE(client.wait_for(event_is("completion"), 0ms));
}

TEST_F(StandinTest, WithoutTheDllInTheRuntimeFolderTheLoaderFindsNoRuntime) {
  const fs::path empty = work_.path() / "empty runtime";
  fs::create_directories(empty / "EBWebView" / "x64");
  WineClient client = start(empty);
  EXPECT_EQ(expect(client, step("version")).value["hr"], kFileNotFound);
  EXPECT_EQ(expect(client, step("createEnvironmentReturned")).value["hr"], kFileNotFound);
  EXPECT_EQ(client.wait_exit(kWait), 4) << client.stderr_text();
  EXPECT_FALSE(client.wait_for(event_is("environment"), 0ms));
}

}  // namespace
}  // namespace zarvo::testing
