// The Windows client's web view host under Wine: the real mirv.exe with the real WebView2 loader
// beside it, on the stand-in runtime, which records what the host sets and asks and plays the
// page's side. One client serves the cases of a running window; closing, a second start and a
// page's window.close() each start their own.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "support/desktop.h"
#include "support/files.h"
#include "support/tls.h"
#include "support/tools.h"
#include "support/wait.h"
#include "support/wine_client.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr auto kWait = 60s;
constexpr std::string_view kPlaceholder =
    "<!doctype html><meta charset=\"utf-8\"><title>Z TV</title>\n"
    "<body style=\"margin:0;background:#0a0a0f\"></body>\n";
constexpr std::string_view kRemote = "https://" SERVICE_HOST "/";
// Values of the SDK's enumerations as the records carry them.
constexpr int kColorSchemeDark = 2;
constexpr int kResourceContextAll = 0;
constexpr unsigned kSourceKindsAll = 0xffffffff;

// The prefix's local application-data folders, whichever layout the prefix has.
std::vector<fs::path> data_folders(const fs::path& prefix) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(prefix / "drive_c" / "users", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_directory(ec) && it->path().filename() == IDENTIFIER) {
      found.push_back(it->path());
      it.disable_recursion_pending();
    }
  }
  return found;
}

// The script of every document: the bridge, then the opener's and the dialog's scripts.
void expect_bridge_then_services(const std::string& script) {
  std::smatch bridge;
  ASSERT_TRUE(std::regex_search(script, bridge, std::regex("var key = '[0-9a-f]{64}'"))) << script;
  const std::size_t opener = script.find("plugin:opener|open_url");
  const std::size_t dialog = script.find("plugin:dialog|message");
  ASSERT_NE(opener, std::string::npos) << script;
  ASSERT_NE(dialog, std::string::npos) << script;
  EXPECT_LT(static_cast<std::size_t>(bridge.position(0)), opener);
  EXPECT_LT(opener, dialog);
}

class WebViewHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = env_path("WINEPREFIX");
    app_ = env_path("ZARVO_WIN_APP");
    runtime_ = env_path("ZARVO_WIN_BIN") / "webview2-runtime";
    ASSERT_FALSE(prefix_.empty() || app_.empty()) << "WINEPREFIX and ZARVO_WIN_APP are needed";
    ASSERT_TRUE(fs::exists(app_ / "mirv.exe"));
    ASSERT_TRUE(fs::exists(app_ / "WebView2Loader.dll"));
  }

  // The client as shipped, on the stand-in; or another build of it.
  std::unique_ptr<WineClient> start(
      const std::string& run, const fs::path& program = {},
      std::vector<std::pair<std::string, std::string>> environment = {}) {
    return std::make_unique<WineClient>(
        WineClient::Options{.program = program.empty() ? app_ / "mirv.exe" : program,
                            .arguments = {},
                            .runtime_folder = runtime_,
                            .work_folder = work_.path() / run,
                            .environment = std::move(environment)});
  }

  // Waits for the first navigation: the host is then fully set up.
  static WineClient::Record started(const WineClient& client) {
    const auto found = client.wait_for(event_is("navigate"), kWait);
    EXPECT_TRUE(found) << "no navigation; " << client.stderr_text();
    return found.value_or(WineClient::Record{});
  }

  static std::vector<json> events(const WineClient& client, std::string_view name) {
    std::vector<json> out;
    for (const auto& r : client.records()) {
      if (r.is_object() && r.value("event", "") == name) {
        out.push_back(r);
      }
    }
    return out;
  }

  fs::path prefix_;
  fs::path app_;
  fs::path runtime_;
  TempDir work_{"zarvo-host"};
};

// Everything of the environment, the settings and the page scripts is in place before the first
// navigation, which opens the start page.
TEST_F(WebViewHostTest, SetsUpEverythingBeforeTheFirstPage) {
  auto client = start("setup");
  const auto navigate = started(*client);
  EXPECT_EQ(navigate.value.value("uri", ""), kRemote);
  EXPECT_EQ(navigate.value.value("pendingScripts", -1), 0)
      << "navigated before the scripts were in";

  const auto records = client->records();
  std::vector<json> before(records.begin(), records.begin() + navigate.line);
  const auto first = [&](std::string_view name) {
    for (const auto& r : before) {
      if (r.is_object() && r.value("event", "") == name) {
        return r;
      }
    }
    return json();
  };

  const json environment = first("environment");
  ASSERT_TRUE(environment.is_object()) << client->log_path();
  EXPECT_EQ(environment["AdditionalBrowserArguments"],
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            "--autoplay-policy=no-user-gesture-required");
  // The user's UI language as Wine names it from the machine's locale: a locale name, "ko-KR"
  // or "en-US" or a neutral "ko", never empty or with a trailing NUL.
  EXPECT_TRUE(std::regex_match(environment.value("Language", ""),
                               std::regex("[a-z]{2,3}(-[A-Za-z0-9]{2,8})*")))
      << environment["Language"];
  EXPECT_EQ(environment["TargetCompatibleBrowserVersion"], "143.0.3650.58");
  EXPECT_EQ(environment["AreBrowserExtensionsEnabled"], false);
  EXPECT_EQ(environment["ScrollBarStyle"], 0);
  const std::string folder = environment.value("userDataFolder", "");
  EXPECT_TRUE(std::regex_search(folder, std::regex(R"(\\(AppData\\Local|Application Data)\\)" +
                                                   std::string(IDENTIFIER) + "$")))
      << folder;

  const std::map<std::string, bool> table = {
      {"IsStatusBarEnabled", false},
      {"AreDefaultContextMenusEnabled", true},
      {"IsZoomControlEnabled", false},
      {"IsPinchZoomEnabled", false},
      {"AreDevToolsEnabled", false},
      {"IsScriptEnabled", true},
      {"IsGeneralAutofillEnabled", true},
      {"IsSwipeNavigationEnabled", false},
      {"IsNonClientRegionSupportEnabled", true},
  };
  std::map<std::string, bool> set;
  for (const auto& r : before) {
    if (r.is_object() && r.value("event", "") == "setting") {
      set[r["name"]] = r["value"];
    }
  }
  for (const auto& [name, value] : table) {
    ASSERT_TRUE(set.contains(name)) << name << " was not set";
    EXPECT_EQ(set[name], value) << name;
  }
  EXPECT_FALSE(set.contains("AreBrowserAcceleratorKeysEnabled")) << "left at the runtime's own";

  EXPECT_EQ(first("colorScheme").value("value", -1), kColorSchemeDark);
  EXPECT_EQ(first("background"),
            (json{{"event", "background"}, {"a", 255}, {"r", 10}, {"g", 10}, {"b", 15}}));
  const json filter = first("filter");
  EXPECT_EQ(filter.value("uri", ""), "http://zarvo.localhost/*");
  EXPECT_EQ(filter.value("context", -1), kResourceContextAll);
  EXPECT_EQ(filter.value("sourceKinds", 0u), kSourceKindsAll);

  // One script: the bridge first, then the services' scripts in the order they were registered.
  std::vector<std::string> scripts;
  for (const auto& r : before) {
    if (r.is_object() && r.value("event", "") == "script") {
      scripts.push_back(r["source"]);
    }
  }
  ASSERT_EQ(scripts.size(), 1u) << "the runtime keeps no order between separate scripts";
  expect_bridge_then_services(scripts[0]);

  // The web view fills the client area.
  const auto bounds = events(*client, "bounds");
  ASSERT_FALSE(bounds.empty());
  EXPECT_EQ(bounds.front()["x"], 0);
  EXPECT_EQ(bounds.front()["y"], 0);
  EXPECT_EQ(bounds.front()["width"], 1280);
  EXPECT_EQ(bounds.front()["height"], 800);
  EXPECT_EQ(data_folders(prefix_).size(), 1u);
}

// The local origin answers every path with the placeholder page, and nothing else. Where the
// page cannot be made (the runtime refuses the response, once or every time, or the request cannot
// be read) the answer is "not found": a request left unanswered would go on to the network, to
// whatever listens on the loopback address.
TEST_F(WebViewHostTest, LocalOriginAnswersEveryPath) {
  auto client = start("local");
  started(*client);
  struct Fault {
    const char* name;
    json fields;
  };
  const Fault faults[] = {
      {"none", json::object()},
      {"the response cannot be made once", {{"failResponses", 1}}},
      {"no response can be made", {{"failResponses", 3}}},
      {"the request cannot be read", {{"failRequest", true}}},
  };
  for (const Fault& fault : faults) {
    for (const std::string path : {"/", "/index.html", "/anything", "/a/b/"}) {
      const std::string uri = "http://zarvo.localhost" + path;
      json command = {{"do", "request"}, {"uri", uri}};
      command.update(fault.fields);
      const std::size_t from = client->records().size();
      client->send(command);
      const auto settled = client->wait_for(
          [&](const json& r) {
            const std::string event = r.value("event", "");
            return (event == "response" || event == "noResponse") && r.value("uri", "") == uri;
          },
          kWait, from);
      ASSERT_TRUE(settled) << fault.name << ": " << uri;
      ASSERT_EQ(settled->value["event"], "response") << fault.name << ": " << uri << " unanswered";
      if (fault.fields.empty()) {
        EXPECT_EQ(settled->value["status"], 200) << uri;
        EXPECT_EQ(settled->value["headers"], "Content-Type: text/html") << uri;
        EXPECT_EQ(settled->value["body"], kPlaceholder) << uri;
      } else {
        EXPECT_EQ(settled->value["status"], 404) << fault.name << ": " << uri;
        EXPECT_EQ(settled->value["reason"], "Not Found") << fault.name << ": " << uri;
        EXPECT_EQ(settled->value["body"], "") << fault.name << ": " << uri;
      }
    }
  }
  EXPECT_TRUE(events(*client, "network").empty()) << "a local request went to the network";
}

// From its first frame the view shows the window's dark background, not the runtime's white:
// the colour is in the controller's creation options, and in the runtime's variable for a
// runtime without them, set before the environment's browser process starts.
TEST_F(WebViewHostTest, TheViewIsDarkFromItsFirstFrame) {
  const json dark = {{"a", 255}, {"r", 10}, {"g", 10}, {"b", 15}};
  struct Case {
    const char* run;
    std::vector<std::pair<std::string, std::string>> environment;
    bool with_options;
  };
  const Case cases[] = {
      {"options", {}, true},
      {"no-options", {{"ZARVO_STANDIN_LACKS", "ICoreWebView2Environment10"}}, false},
  };
  for (const Case& c : cases) {
    auto client = start(c.run, {}, c.environment);
    started(*client);
    const auto environment = events(*client, "environment");
    ASSERT_FALSE(environment.empty()) << c.run;
    EXPECT_EQ(environment.front()["defaultBackgroundVariable"], "FF0A0A0F") << c.run;
    const auto controller = events(*client, "controller");
    ASSERT_FALSE(controller.empty()) << c.run;
    EXPECT_EQ(controller.front()["withOptions"], c.with_options) << c.run;
    if (c.with_options) {
      EXPECT_EQ(controller.front()["optionsBackground"], dark) << c.run;
    }
    EXPECT_EQ(controller.front()["background"], dark) << c.run;
    // And set on the controller as before, for whatever the runtime made of the first.
    json set = dark;
    set["event"] = "background";
    EXPECT_EQ(events(*client, "background").at(0), set) << c.run;
    close_window(kMainTitle);
    EXPECT_EQ(client->wait_exit(kWait), 0) << client->stderr_text();
  }
}

// A child frame runs the one script, bridge first, whatever order the runtime keeps between
// scripts.
TEST_F(WebViewHostTest, EveryFrameGetsTheBridgeBeforeTheServices) {
  auto client = start("frame");
  started(*client);
  client->send({{"do", "frame"}, {"uri", "https://player.example/embed"}});
  const auto frame = client->wait_for(event_is("frameScripts"), kWait);
  ASSERT_TRUE(frame) << client->stderr_text();
  const json& sources = frame->value["sources"];
  ASSERT_FALSE(sources.empty());
  expect_bridge_then_services(sources.at(0).get<std::string>());
}

// A runtime older than the target is, for this program, none: the missing-runtime dialog, then
// the fatal report with the version found and the one needed; no window remains.
TEST_F(WebViewHostTest, AnOlderRuntimeIsToldLikeAMissingOne) {
  const fs::path old_runtime = env_path("ZARVO_WIN_BIN") / "webview2-runtime-old";
  ASSERT_TRUE(fs::exists(old_runtime / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll"));
  auto client =
      std::make_unique<WineClient>(WineClient::Options{.program = app_ / "mirv.exe",
                                                       .arguments = {},
                                                       .runtime_folder = old_runtime,
                                                       .work_folder = work_.path() / "old",
                                                       .environment = {}});
  const auto dialog = wait_for_window("^Error$", kWait);
  ASSERT_TRUE(dialog) << "no missing-runtime dialog; " << client->stderr_text();
  EXPECT_TRUE(client->running()) << "ended before the dialog was dismissed";
  ASSERT_EQ(run_status({"xdotool", "windowactivate", "--sync", *dialog, "key", "Return"}), 0);
  const auto status = client->wait_exit(kWait);
  ASSERT_TRUE(status) << "still running after OK";
  EXPECT_NE(*status, 0);
  const std::string err = client->stderr_text();
  EXPECT_NE(err.find("failed to set up the application: the WebView2 Runtime is not installed in "
                     "a version this program can use: " STANDIN_OLD_VERSION " is installed, "
                     "143.0.3650.58 or newer is needed"),
            std::string::npos)
      << err;
  EXPECT_FALSE(events(*client, "incompatible").empty()) << "the environment was not asked for";
  EXPECT_TRUE(events(*client, "controller").empty());
  EXPECT_FALSE(wait_for_window(kMainTitle, 0ms));
}

// Calls from a remote page are refused with the gate's text under their id; a wrong key and a
// message that is not text are dropped with one line each and get no answer.
TEST_F(WebViewHostTest, BridgeCallsAreAnsweredOrDropped) {
  auto client = start("bridge");
  started(*client);
  std::smatch key;
  const std::string bridge = events(*client, "script").at(0)["source"];
  ASSERT_TRUE(std::regex_search(bridge, key, std::regex("var key = '([0-9a-f]{64})'")));
  const auto call = [&](const std::string& with_key, int id) {
    return R"({"key":")" + with_key + R"(","cmd":"plugin:opener|open_url",)" +
           R"("args":{"url":"https://example.com/"},"options":{},"id":)" + std::to_string(id) + "}";
  };
  client->send({{"do", "message"}, {"source", kRemote}, {"string", call(key[1], 7)}});
  const auto answer = client->wait_for(event_is("posted"), kWait);
  ASSERT_TRUE(answer) << client->stderr_text();
  EXPECT_EQ(json::parse(answer->value["text"].get<std::string>()),
            (json{{"id", 7}, {"err", "Command plugin:opener|open_url not allowed by ACL"}}));

  client->send({{"do", "message"}, {"source", kRemote}, {"string", call(std::string(64, 'a'), 8)}});
  client->send({{"do", "message"}, {"source", kRemote}, {"json", call(key[1], 9)}});
  ASSERT_TRUE(eventually(
      [&] {
        const std::string err = client->stderr_text();
        return err.find("a message was dropped") != std::string::npos;
      },
      kWait))
      << client->stderr_text();
  const std::string err = client->stderr_text();
  const auto count = [&](std::string_view line) {
    std::size_t n = 0;
    for (std::size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) {
      ++n;
    }
    return n;
  };
  EXPECT_EQ(count("[ZARVO TV] page bridge: a call was dropped: its bridge key did not match"), 1u);
  EXPECT_EQ(count("[ZARVO TV] page bridge: a message was dropped: "), 1u);
  EXPECT_EQ(err.find(key[1]), std::string::npos) << "the key is never written";
  EXPECT_EQ(events(*client, "posted").size(), 1u) << "a dropped call got an answer";
}

// The web view follows the window's size, and a page's full-screen element takes the window to
// full screen and back.
TEST_F(WebViewHostTest, BoundsFollowTheWindowAndFullScreen) {
  auto client = start("bounds");
  started(*client);
  const auto window = wait_for_window(kMainTitle, kWait);
  ASSERT_TRUE(window);
  const std::size_t from = client->records().size();
  ASSERT_EQ(run_status({"xdotool", "windowsize", "--sync", *window, "900", "600"}), 0);
  const auto resized =
      client->wait_for(event_is("bounds", {{"width", 900}, {"height", 600}}), kWait, from);
  EXPECT_TRUE(resized) << "no bounds of 900x600 after the resize";

  const Geometry before = window_geometry(*window);
  const Geometry screen = screen_geometry();
  client->send({{"do", "fullscreen"}, {"on", true}});
  EXPECT_TRUE(eventually(
      [&] {
        const Geometry g = window_geometry(*window);
        return g.width == screen.width && g.height == screen.height;
      },
      kWait))
      << "the window did not fill the screen";
  EXPECT_TRUE(client->wait_for(
      event_is("bounds", {{"width", screen.width}, {"height", screen.height}}), kWait, from));
  client->send({{"do", "fullscreen"}, {"on", false}});
  EXPECT_TRUE(eventually(
      [&] {
        const Geometry g = window_geometry(*window);
        return g.width == before.width && g.height == before.height;
      },
      kWait))
      << "the window did not come back from full screen";
}

// A page's window.close() closes the web view only; the dark window and the process stay until the
// user closes the window, which ends the program with 0.
TEST_F(WebViewHostTest, WindowCloseLeavesTheDarkWindow) {
  auto client = start("close");
  started(*client);
  ASSERT_TRUE(wait_for_window(kMainTitle, kWait));
  client->send({{"do", "close"}});
  ASSERT_TRUE(client->wait_for(event_is("closed"), kWait)) << client->stderr_text();
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(client->running());
  const auto window = wait_for_window(kMainTitle, 0ms);
  ASSERT_TRUE(window) << "the window went with the web view";
  const Geometry g = window_geometry(*window);
  EXPECT_EQ(screen_pixel(g.x + g.width / 2, g.y + g.height / 2), "0a0a0f");
  close_window(kMainTitle);
  EXPECT_EQ(client->wait_exit(kWait), 0) << client->stderr_text();
}

// The data folder made on the first start holds the profile on the next.
TEST_F(WebViewHostTest, TheDataFolderIsReused) {
  std::string first_folder;
  {
    auto client = start("first");
    started(*client);
    first_folder = events(*client, "environment").at(0).value("userDataFolder", "");
    close_window(kMainTitle);
    EXPECT_EQ(client->wait_exit(kWait), 0) << client->stderr_text();
  }
  const auto folders = data_folders(prefix_);
  ASSERT_EQ(folders.size(), 1u);
  write_file(folders[0] / "kept-by-the-profile", "cookie");
  auto client = start("second");
  started(*client);
  EXPECT_EQ(events(*client, "environment").at(0)["userDataFolder"], first_folder);
  EXPECT_EQ(read_file(folders[0] / "kept-by-the-profile"), "cookie");
  close_window(kMainTitle);
  EXPECT_EQ(client->wait_exit(kWait), 0) << client->stderr_text();
}

// A demo or test build trusts its own certificate authority for the host the certificate names,
// and nothing else: every other certificate error keeps the runtime's answer.
TEST_F(WebViewHostTest, ATestBuildTrustsItsOwnAuthorityOnly) {
  // The update test's client carries this build's demo authority.
  auto client = start("certificate", env_path("ZARVO_WIN_BIN") / "mirv-wine.exe");
  started(*client);
  const std::string demo = read_file(demo_certificate().cert);
  const std::string self_signed = read_file(tls_files().untrusted.cert);
  struct Case {
    std::string uri;
    std::string pem;
    int action;
  };
  constexpr int kAlwaysAllow = 0;
  constexpr int kDefault = 2;
  const Case cases[] = {
      {"https://localhost:47400/", demo, kAlwaysAllow},
      {"https://elsewhere.test/", demo, kDefault},
      {"https://localhost:47401/", self_signed, kDefault},
  };
  for (const Case& c : cases) {
    const std::size_t from = client->records().size();
    client->send({{"do", "certificate"}, {"uri", c.uri}, {"pem", c.pem}, {"chain", json::array()}});
    const auto action =
        client->wait_for(event_is("certificateAction", {{"uri", c.uri}}), kWait, from);
    ASSERT_TRUE(action) << c.uri;
    EXPECT_EQ(action->value["action"], c.action) << c.uri;
  }
}

// A step of creation that fails ends start-up on the fatal path, with the call and its result in
// words; no window is left.
TEST_F(WebViewHostTest, ACreationFailureIsFatalAndNamesTheCall) {
  auto client =
      start("failure", {}, {{"ZARVO_STANDIN_FAIL", "CreateCoreWebView2ControllerWithOptions"}});
  const auto status = client->wait_exit(kWait);
  ASSERT_TRUE(status) << "still running after the controller could not be made";
  EXPECT_NE(*status, 0);
  const std::string err = client->stderr_text();
  EXPECT_TRUE(std::regex_search(
      err, std::regex("failed to set up the application: could not create the web view: "
                      "CreateCoreWebView2ControllerWithOptions failed: [^\\r\\n]+ "
                      "\\(0x80070005\\)")))
      << err;
  EXPECT_TRUE(events(*client, "navigate").empty());
  EXPECT_FALSE(wait_for_window(kMainTitle, 0ms));
}

}  // namespace
}  // namespace zarvo::testing
