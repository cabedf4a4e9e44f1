// The browser keys and the error page of the real client: a viewer who started it while the
// service was away, or who navigated somewhere, always has a way back.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "support/desktop.h"
#include "support/files.h"
#include "support/https_server.h"
#include "support/tools.h"

namespace zarvo::testing {
namespace {

constexpr std::uint32_t kBackground = 0x0a0a0f;

// Pages report what happened to them; "n" takes the start page to the second page, which keeps
// F5 for itself (a player's own shortcut).
constexpr const char* kStartPage = R"(<!doctype html><meta charset="utf-8"><title>start</title>
<body style="margin:0;background:#203040">
<script>
addEventListener("pageshow", () => fetch("/report?shown=start"));
addEventListener("keydown", (e) => { if (e.key === "n") location.href = "/second"; });
</script>)";
constexpr const char* kSecondPage = R"(<!doctype html><meta charset="utf-8"><title>second</title>
<body style="margin:0;background:#304020">
<script>
addEventListener("pageshow", () => fetch("/report?shown=second"));
addEventListener("keydown", (e) => {
  if (e.key === "F5") { e.preventDefault(); fetch("/report?own=F5"); }
});
</script>)";

// Calls print() again and again, as a page that wants to lock the viewer out would after each
// Cancel, and once more on every click.
constexpr const char* kPrintLoopPage = R"(<!doctype html><meta charset="utf-8"><title>loop</title>
<body style="margin:0;background:#203040">
<script>
let calls = 0;
function again() {
  window.print();
  fetch("/report?print=" + ++calls);
  setTimeout(again, 150);
}
addEventListener("pageshow", () => { fetch("/report?shown=loop"); again(); });
addEventListener("click", () => window.print());
</script>)";

class BrowserKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.routes().Get("/", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(start_page_, "text/html");
    });
    service_.routes().Get("/second", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kSecondPage, "text/html");
    });
    service_.take_reports();
  }

  std::size_t reports(const std::string& query) const { return service_.reports(query); }
  bool reported_more(const std::string& query, std::size_t before) const {
    return service_.reported_more(query, before, 20s);
  }

  ClientProcess start_client() { return ClientProcess(MIRV_VIEWER, home_.path()); }

  TestServer service_{Transport::kDemoCertificate, VIEWER_PORT};
  TempDir home_{"zarvo-home"};
  std::string start_page_ = kStartPage;
};

// The inner part of the web view, clear of the window manager's frame around it.
Geometry inner_area(const std::string& window) {
  Geometry g = window_geometry(window);
  constexpr int kInset = 40;
  return Geometry{g.x + kInset, g.y + kInset, g.width - 2 * kInset, g.height - 2 * kInset};
}

// Waits for text on the dark background: pixels far from it, in a window that stays dark.
void expect_legible_failure(const Geometry& area) {
  Pixels shot;
  double best = 1.0;
  ASSERT_TRUE(eventually(
      [&] {
        shot = screen_area(area);
        best = 1.0;
        for (const auto p : shot.rgb) {
          best = std::max(best, contrast_ratio(p, kBackground));
        }
        return best >= 7.0;
      },
      20s))
      << "highest contrast to the background: " << best;
  std::size_t background = 0;
  std::size_t text = 0;
  for (const auto p : shot.rgb) {
    background += p == kBackground ? 1 : 0;
    text += contrast_ratio(p, kBackground) >= 4.5 ? 1 : 0;
  }
  EXPECT_GT(background, shot.rgb.size() * 9 / 10) << "the page is not on the dark background";
  // Two lines of text (the failure and the address), not a speck.
  EXPECT_GT(text, 300u);
}

TEST_F(BrowserKeysTest, ServiceDownShowsLegibleFailureAndF5LoadsTheStartPage) {
  auto client = start_client();
  auto window = wait_for_window(kMainTitle, 15s);
  ASSERT_TRUE(window.has_value()) << client.stderr_text();
  const Geometry area = inner_area(*window);

  expect_legible_failure(area);
  if (const char* keep = std::getenv("ZARVO_KEEP_SHOTS")) {
    run("import -silent -window root " + std::string(keep) + "/failure.png");
  }

  // No retry of its own: nothing reaches the service until the viewer asks.
  service_.start();
  std::this_thread::sleep_for(3s);
  EXPECT_TRUE(service_.requests_at("/").empty());

  press_keys(*window, "F5");
  EXPECT_TRUE(reported_more("shown=start", 0)) << "F5 did not bring the start page";
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

TEST_F(BrowserKeysTest, ReloadKeysReachTheServiceAndTheForcedOnesSkipTheCache) {
  service_.start();
  auto client = start_client();
  auto window = wait_for_window(kMainTitle, 15s);
  ASSERT_TRUE(window.has_value()) << client.stderr_text();
  ASSERT_TRUE(reported_more("shown=start", 0));

  struct Case {
    const char* keys;
    bool bypasses_cache;
  };
  for (const Case c : {Case{"F5", false}, Case{"ctrl+r", false}, Case{"ctrl+F5", true},
                       Case{"ctrl+shift+r", true}}) {
    SCOPED_TRACE(c.keys);
    const std::size_t before = service_.requests_at("/").size();
    press_keys(*window, c.keys);
    ASSERT_TRUE(eventually([&] { return service_.requests_at("/").size() > before; }, 20s));
    const SeenRequest again = service_.requests_at("/").at(before);
    const auto cache = again.headers.find("Cache-Control");
    const bool no_cache = cache != again.headers.end() && cache->second == "no-cache";
    EXPECT_EQ(no_cache, c.bypasses_cache);
  }
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

TEST_F(BrowserKeysTest, HistoryKeysAndButtonsMoveBackAndForthAndPageKeysStayThePages) {
  service_.start();
  auto client = start_client();
  auto window = wait_for_window(kMainTitle, 15s);
  ASSERT_TRUE(window.has_value()) << client.stderr_text();
  ASSERT_TRUE(reported_more("shown=start", 0));

  // The page's own key takes it to the second page, which handles F5 itself.
  press_keys(*window, "n");
  ASSERT_TRUE(reported_more("shown=second", 0));
  const std::size_t second_loads = service_.requests_at("/second").size();
  press_keys(*window, "F5");
  EXPECT_TRUE(reported_more("own=F5", 0));
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(service_.requests_at("/second").size(), second_loads) << "the page's F5 reloaded";

  // Back and forward by keys, then by the mouse's back (8) and forward (9) buttons over the page.
  const Geometry g = window_geometry(*window);
  run("xdotool mousemove " + std::to_string(g.x + g.width / 2) + " " +
      std::to_string(g.y + g.height / 2));
  struct Step {
    const char* input;
    const char* arrives;
  };
  for (const Step s : {Step{"key alt+Left", "shown=start"}, Step{"key alt+Right", "shown=second"},
                       Step{"click 8", "shown=start"}, Step{"click 9", "shown=second"}}) {
    SCOPED_TRACE(s.input);
    const std::size_t before = reports(s.arrives);
    run("xdotool windowactivate --sync " + *window + " " + s.input);
    EXPECT_TRUE(reported_more(s.arrives, before));
  }
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

TEST_F(BrowserKeysTest, CtrlPOpensThePrintDialog) {
  service_.start();
  auto client = start_client();
  auto window = wait_for_window(kMainTitle, 15s);
  ASSERT_TRUE(window.has_value()) << client.stderr_text();
  ASSERT_TRUE(reported_more("shown=start", 0));

  press_keys(*window, "ctrl+p");
  auto dialog = wait_for_window("Print", 20s);
  ASSERT_TRUE(dialog.has_value()) << "no print dialog";
  press_keys(*dialog, "Escape");
  EXPECT_TRUE(eventually([] { return !wait_for_window("Print", 0ms).has_value(); }, 10s));
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

// A page's print() opens no dialog by itself, however often it calls; right after the viewer's
// click it opens one, and after the viewer's Cancel the page cannot bring it back at once: the
// window can always be closed.
TEST_F(BrowserKeysTest, APagesPrintLoopNeverLocksTheViewerOut) {
  start_page_ = kPrintLoopPage;
  service_.start();
  auto client = start_client();
  auto window = wait_for_window(kMainTitle, 15s);
  ASSERT_TRUE(window.has_value()) << client.stderr_text();
  ASSERT_TRUE(reported_more("shown=loop", 0));
  ASSERT_TRUE(reported_more("print=10", 0)) << "the page's print() calls do not come back";
  EXPECT_FALSE(wait_for_window("Print", 0ms).has_value()) << "a page opened the print dialog";

  const Geometry area = inner_area(*window);
  run_tool({"xdotool", "mousemove", std::to_string(area.x + area.width / 2),
            std::to_string(area.y + area.height / 2), "click", "1"});
  auto dialog = wait_for_window("Print", 20s);
  ASSERT_TRUE(dialog.has_value()) << "the viewer's click did not open the print dialog";
  press_keys(*dialog, "Escape");
  ASSERT_TRUE(eventually([] { return !wait_for_window("Print", 0ms).has_value(); }, 10s));
  std::this_thread::sleep_for(2s);  // the page keeps calling print()
  EXPECT_FALSE(wait_for_window("Print", 0ms).has_value()) << "the page brought the dialog back";
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

// A service whose certificate the client does not trust is a failure like any other: the page
// is never loaded, not even after F5.
TEST_F(BrowserKeysTest, UntrustedCertificateShowsTheFailureAndNeverLoads) {
  std::atomic<int> served{0};
  TestServer impostor(Transport::kUntrusted, VIEWER_PORT);
  impostor.routes().Get("/", [&](const httplib::Request&, httplib::Response& res) {
    ++served;
    res.set_content(kStartPage, "text/html");
  });
  impostor.start();

  auto client = start_client();
  auto window = wait_for_window(kMainTitle, 15s);
  ASSERT_TRUE(window.has_value()) << client.stderr_text();
  expect_legible_failure(inner_area(*window));
  press_keys(*window, "F5");
  std::this_thread::sleep_for(3s);
  expect_legible_failure(inner_area(*window));
  EXPECT_EQ(served.load(), 0);
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

}  // namespace
}  // namespace zarvo::testing
