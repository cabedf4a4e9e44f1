// No frame of another origin takes over the window without the viewer: the real client against a
// service on a loopback port, whose start page holds a frame of another origin (the same host on
// another port, or another site) or of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "support/desktop.h"
#include "support/files.h"
#include "support/https_server.h"
#include "support/tools.h"

namespace zarvo::testing {
namespace {

constexpr const char* kServiceColour = "203040";
constexpr const char* kTakeoverColour = "c02020";
constexpr const char* kNextColour = "20c040";

// The service's start page: the frame at the top left, the page's own colour everywhere else.
// The page may run a script of its own.
std::string start_page(const std::string& frame_url, const std::string& own_script) {
  return R"(<!doctype html><meta charset="utf-8"><title>service</title>
<body style="margin:0;background:#203040">
<iframe src=")" +
         frame_url + R"(" style="position:absolute;left:0;top:0;width:400px;height:300px;border:0">
</iframe>
<script>
fetch("/report?shown=service");
)" + own_script +
         "</script>";
}

std::string page_in_colour(const char* name, const char* colour) {
  return std::string(R"(<!doctype html><meta charset="utf-8"><title>)") + name +
         R"(</title><body style="margin:0;background:#)" + colour + R"(">
<script>if (window.top === window) fetch("/report?shown=)" +
         name + R"(");</script>)";
}

// A frame that tries to take the top to TARGET, once loaded, in one of the ways a page can. It
// tells first: a refusal of the engine's own throws.
std::string frame_page(const std::string& how, const std::string& target) {
  std::string head;
  std::string body;
  if (how == "location") {
    body = "setTimeout(() => { tried(); top.location = '" + target + "'; }, 300);";
  } else if (how == "no-referrer") {
    head = R"(<meta name="referrer" content="no-referrer">)";
    body = "setTimeout(() => { tried(); top.location.href = '" + target + "'; }, 300);";
  } else if (how == "link") {
    head = "<a id=a target=_top href='" + target + "'>x</a>";
    body = "setTimeout(() => { tried(); document.getElementById('a').click(); }, 300);";
  } else if (how == "form") {
    head = "<form id=f target=_top method=get action='" + target + "'></form>";
    body = "setTimeout(() => { tried(); document.getElementById('f').submit(); }, 300);";
  } else if (how == "window.open") {
    body = "setTimeout(() => { tried(); window.open('" + target + "', '_top'); }, 300);";
  } else if (how == "click") {
    // The viewer's click in the frame asks for the navigation.
    body = "addEventListener('click', () => { tried(); top.location = '" + target +
           "'; }); fetch('/report?frame=ready');";
  } else if (how == "used earlier") {
    // The viewer clicked in the frame a while ago; the frame navigates the top later, on a
    // word from its server, outside that click.
    body =
        "addEventListener('click', () => fetch('/report?frame=clicked'));\n"
        "const wait = () => fetch('/go').then((r) => r.text()).then((t) => t === 'yes'\n"
        "    ? (tried(), top.location = '" +
        target +
        "') : setTimeout(wait, 200));\n"
        "fetch('/report?frame=ready').then(wait);";
  }
  return R"(<!doctype html><meta charset="utf-8"><title>frame</title>)" + head +
         R"(<body style="margin:0;background:#808080">
<script>
const tried = () => fetch("/report?tried=yes");
)" + body +
         "</script>";
}

class TopNavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (TestServer* server : {&service_, &other_}) {
      server->routes().Get("/", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(start_page_, "text/html");
      });
      server->routes().Get("/framed", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(framed_page_, "text/html");
      });
      // The client takes the demo certificate for a host once the top has gone there; a frame
      // alone never asks it to.
      server->routes().Get("/bounce", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content("<script>location = '" + service_.url("/framed") + "';</script>",
                        "text/html");
      });
      server->routes().Get("/frame", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(frame_page_, "text/html");
      });
      server->routes().Get("/takeover", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(page_in_colour("takeover", kTakeoverColour), "text/html");
      });
      server->routes().Get("/next", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(page_in_colour("next", kNextColour), "text/html");
      });
      server->routes().Get("/redirect", [server](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(server->url("/takeover"));
      });
      server->routes().Get("/go", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(go_ ? "yes" : "no", "text/plain");
      });
      server->take_reports();
      server->start();
    }
  }

  // The other origin on the same host, and another site (a host name of the same machine).
  std::string other_origin() const { return other_.origin(); }
  std::string other_site() const { return "https://localhost:" + std::to_string(other_.port()); }

  ClientProcess start_client() { return ClientProcess(MIRV_VIEWER, home_.path()); }

  // What the viewer sees in the middle of the window, away from the frame.
  std::string shown_colour(const std::string& window) {
    const Geometry g = window_geometry(window);
    return screen_pixel(g.x + g.width / 2, g.y + g.height / 2);
  }

  void click_frame(const std::string& window) {
    const Geometry g = window_geometry(window);
    run("xdotool mousemove --sync " + std::to_string(g.x + 200) + " " + std::to_string(g.y + 150) +
        " click 1");
  }

  TestServer service_{Transport::kDemoCertificate, VIEWER_PORT};
  TestServer other_{Transport::kDemoCertificate};
  TempDir home_{"zarvo-home"};
  std::string start_page_;
  std::string framed_page_;
  std::string frame_page_;
  std::atomic<bool> go_{false};
};

// A frame of another origin that the viewer has not used asks the top to go elsewhere, with no
// click: in every way a page can ask, and through a redirect, the window stays on the service.
TEST_F(TopNavigationTest, AFrameOfAnotherOriginCannotTakeOverTheWindowWithoutTheViewer) {
  struct Case {
    std::string name;
    std::string frame_origin;
    std::string how;
    std::string target;
  };
  const std::string origin = other_origin();
  const Case cases[] = {
      {"top.location", origin, "location", origin + "/takeover"},
      {"a frame that withholds its referrer", origin, "no-referrer", origin + "/takeover"},
      {"a link with target _top", origin, "link", origin + "/takeover"},
      {"a form with target _top", origin, "form", origin + "/takeover"},
      {"window.open into _top", origin, "window.open", origin + "/takeover"},
      {"a redirect to the frame's page", origin, "location", origin + "/redirect"},
      {"another site", other_site(), "location", other_site() + "/takeover"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame_page_ = frame_page(c.how, c.target);
    if (c.frame_origin == other_site()) {
      framed_page_ = start_page(c.frame_origin + "/frame", "");
      start_page_ = "<script>location = '" + other_site() + "/bounce';</script>";
    } else {
      start_page_ = start_page(c.frame_origin + "/frame", "");
    }
    const std::size_t tried = other_.reports("tried=yes");
    const std::size_t taken = other_.reports("shown=takeover");
    auto client = start_client();
    auto window = wait_for_window(kMainTitle, 15s);
    ASSERT_TRUE(window.has_value()) << client.stderr_text();
    ASSERT_TRUE(other_.reported_more("tried=yes", tried, 20s)) << "the frame did not try";
    // Time for the navigation to come, were it let through.
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(other_.reports("shown=takeover"), taken) << "the frame's page took the window";
    EXPECT_EQ(shown_colour(*window), kServiceColour);
    close_window(kMainTitle);
    EXPECT_EQ(client.wait_exit(10s), 0);
  }
}

// What the page does itself, what a frame of its own origin does, and what a frame of another
// origin does after the viewer's click in it (or once the viewer has used it) goes on as before.
TEST_F(TopNavigationTest, ThePagesOwnNavigationsAndOnesTheViewerAskedForStillHappen) {
  struct Case {
    std::string name;
    std::string frame_url;
    std::string frame_how;
    std::string page_script;  // the start page's own
    TestServer* shows;        // the server of the page that must come
    std::string shown;        // its report
    const char* colour;
  };
  const std::string origin = other_origin();
  const Case cases[] = {
      {"the page's own navigation", origin + "/frame", "",
       "setTimeout(() => location = '/next', 500);", &service_, "shown=next", kNextColour},
      {"the page's own navigation to another origin of its host", origin + "/frame", "",
       "setTimeout(() => location = '" + origin + "/takeover', 500);", &other_, "shown=takeover",
       kTakeoverColour},
      {"a frame of the page's own origin", service_.url("/frame"), "location", "", &service_,
       "shown=next", kNextColour},
      {"a frame of another origin, after the viewer's click in it", origin + "/frame", "click", "",
       &other_, "shown=takeover", kTakeoverColour},
      {"a frame of another origin the viewer used earlier", origin + "/frame", "used earlier", "",
       &other_, "shown=takeover", kTakeoverColour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    go_ = false;
    const bool own_frame = c.shows == &service_ && c.frame_how == "location";
    frame_page_ = frame_page(c.frame_how, own_frame ? service_.url("/next") : origin + "/takeover");
    start_page_ = start_page(c.frame_url, c.page_script);
    const std::size_t shown = c.shows->reports(c.shown);
    const std::size_t ready = other_.reports("frame=ready");
    const std::size_t clicked = other_.reports("frame=clicked");
    auto client = start_client();
    auto window = wait_for_window(kMainTitle, 15s);
    ASSERT_TRUE(window.has_value()) << client.stderr_text();
    if (c.frame_how == "click" || c.frame_how == "used earlier") {
      ASSERT_TRUE(other_.reported_more("frame=ready", ready, 20s));
      click_frame(*window);
    }
    if (c.frame_how == "used earlier") {
      // On a slow machine the frame can say it is ready before it is laid out where the click
      // lands; as the viewer would, click again until the frame has had it.
      ASSERT_TRUE(eventually(
          [&] {
            if (other_.reported_more("frame=clicked", clicked, 2s)) {
              return true;
            }
            click_frame(*window);
            return false;
          },
          30s));
      std::this_thread::sleep_for(2s);  // well past the click's own activation
      go_ = true;
    }
    EXPECT_TRUE(c.shows->reported_more(c.shown, shown, 20s)) << "the navigation did not happen";
    EXPECT_TRUE(eventually([&] { return shown_colour(*window) == c.colour; }, 10s))
        << shown_colour(*window);
    close_window(kMainTitle);
    EXPECT_EQ(client.wait_exit(10s), 0);
  }
}

}  // namespace
}  // namespace zarvo::testing
