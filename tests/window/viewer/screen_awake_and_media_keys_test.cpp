// The screen stays awake while a match plays and sleeps again when it stops; the page's media
// session answers the desktop's media keys. The real client on a private session bus (the test
// runs under its own bus), with a stand-in screen saver and media made by ffmpeg.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "media_player_client.h"
#include "screen_saver_standin.h"
#include "support/desktop.h"
#include "support/files.h"
#include "support/https_server.h"
#include "support/tools.h"

namespace zarvo::testing {
namespace {

// The page's own keys drive its player: k pauses, p plays, n leaves the page, z asks for an
// address that answers without content (the page stays).
std::string player_page(const std::string& element) {
  return R"(<!doctype html><meta charset="utf-8"><title>player</title>
<body style="margin:0;background:#101820">)" +
         element + R"(
<script>
const m = document.getElementById("m");
const report = (k, v) => fetch("/report?" + k + "=" + v);
m.addEventListener("playing", () => report("state", "playing"));
m.addEventListener("pause", () => report("state", "paused"));
m.addEventListener("error", () => report("state", "error"));
addEventListener("keydown", (e) => {
  if (e.key === "k") m.pause();
  if (e.key === "p") m.play();
  if (e.key === "n") location.href = "/elsewhere";
  if (e.key === "z") location.href = "/nothing";
});
</script>)";
}

const std::string kVideoPage = player_page(R"(<video id="m" src="/clip.webm" autoplay></video>)");
const std::string kMutedPage =
    player_page(R"(<video id="m" src="/clip.webm" autoplay muted></video>)");
const std::string kRadioPage = player_page(R"(<audio id="m" src="/radio.ogg" autoplay></audio>)");
// The radio, and a script that tries to report a playing video to the client's watcher in its
// place.
const std::string kForgingRadioPage =
    player_page(R"(<audio id="m" src="/radio.ogg" autoplay></audio>
<script>
const forged = JSON.stringify({frame: "forged", video: true, media: true});
try {
  window.webkit.messageHandlers.zarvoPlayback.postMessage(forged);
  fetch("/report?forged=posted");
} catch (e) {
  fetch("/report?forged=refused");
}
</script>)");

// A video plays in a frame, which the page's own key r removes, and the radio plays on in the
// page itself.
const std::string kFramedVideoPage = R"(<!doctype html><meta charset="utf-8"><title>framed</title>
<body style="margin:0;background:#101820">
<audio src="/radio.ogg" autoplay></audio>
<iframe id="f" src="/frame" allow="autoplay" width="320" height="240"></iframe>
<script>
addEventListener("keydown", (e) => {
  if (e.key !== "r") return;
  document.getElementById("f").remove();
  fetch("/removed");
});
</script>)";

// A video with sound plays in a player beside a radio; the page's own keys take the playing video
// out of the document (v: the element, c: its whole player) and leave the radio on. The engine
// pauses an element once it has left the document.
const std::string kRemovablePlayerPage =
    R"(<!doctype html><meta charset="utf-8"><title>removable</title>
<body style="margin:0;background:#101820">
<audio id="radio" src="/radio.ogg" autoplay></audio>
<div id="player"><video id="m" src="/clip.webm" autoplay></video></div>
<script>
const m = document.getElementById("m");
m.addEventListener("playing", () => fetch("/report?state=playing"));
document.getElementById("radio").addEventListener("playing", () => fetch("/report?radio=playing"));
addEventListener("keydown", (e) => {
  if (e.key === "v") m.remove();
  else if (e.key === "c") document.getElementById("player").remove();
  else return;
  fetch("/removed");
});
</script>)";

class ScreenAwakeAndMediaKeysTest : public ::testing::Test {
 protected:
  // A minute of picture and tone (VP8 and Vorbis in WebM) and a minute of tone alone (Vorbis in
  // Ogg): long enough never to end during a test.
  static void SetUpTestSuite() {
    media_ = new TempDir("zarvo-media");
    const std::string dir = media_->path().string();
    run("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=15 -f lavfi -i "
        "sine=frequency=440:sample_rate=44100 -t 60 -c:v libvpx -b:v 100k -c:a libvorbis " +
        dir + "/clip.webm");
    run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100 -t 60 -c:a "
        "libvorbis " +
        dir + "/radio.ogg");
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(screen_saver_.ready()) << "no session bus, or the name is taken";
    clip_ = read_file(media_->path() / "clip.webm");
    radio_ = read_file(media_->path() / "radio.ogg");
    ASSERT_FALSE(clip_.empty());
    ASSERT_FALSE(radio_.empty());
    service_.routes().Get("/", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(page_, "text/html");
    });
    service_.routes().Get("/frame", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kVideoPage, "text/html");
    });
    service_.routes().Get("/elsewhere", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<!doctype html><title>elsewhere</title><p>elsewhere", "text/html");
    });
    service_.routes().Get(
        "/nothing", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    service_.routes().Get("/clip.webm", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(clip_, "video/webm");
    });
    service_.routes().Get("/radio.ogg", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(radio_, "audio/ogg");
    });
    service_.take_reports();
    service_.start();
  }

  std::size_t reports(const std::string& query) const { return service_.reports(query); }
  bool reported_more(const std::string& query, std::size_t before) const {
    return service_.reported_more(query, before, 30s);
  }

  // The client's own requests, in order, as "Inhibit" / "UnInhibit".
  std::vector<ScreenSaverCall> client_calls(const ClientProcess& client) const {
    return screen_saver_.calls_from(client.pid());
  }
  bool client_calls_reach(const ClientProcess& client, std::size_t n) const {
    return eventually([&] { return client_calls(client).size() >= n; }, 20s);
  }
  // Whether every Inhibit has had its UnInhibit. An engine process of a client that has ended
  // may still be letting go when the next client starts.
  bool all_released() const {
    std::map<guint32, int> held;
    for (const auto& c : screen_saver_.calls()) {
      held[c.cookie] += c.method == "Inhibit" ? 1 : -1;
    }
    return std::ranges::all_of(held, [](const auto& cookie) { return cookie.second <= 0; });
  }

  // What the engine's own processes asked for, for the failure message.
  std::string everything() const {
    std::string out;
    for (const auto& c : screen_saver_.calls()) {
      out += c.method + "(" + std::to_string(c.cookie) + ") from " + std::to_string(c.pid) + " " +
             c.application + "\n";
    }
    return out;
  }

  ClientProcess start_client() { return ClientProcess(MIRV_VIEWER, home_.path()); }

  static TempDir* media_;
  ScreenSaverStandIn screen_saver_;
  TestServer service_{Transport::kDemoCertificate, VIEWER_PORT};
  TempDir home_{"zarvo-home"};
  std::string page_ = kVideoPage;
  std::string clip_;
  std::string radio_;
};

TempDir* ScreenAwakeAndMediaKeysTest::media_ = nullptr;

TEST_F(ScreenAwakeAndMediaKeysTest,
       VideoWithSoundKeepsTheScreenAwakeUntilPausedAndAgainUntilClosed) {
  auto client = start_client();
  auto window = wait_for_window(kMainTitle, 15s);
  ASSERT_TRUE(window.has_value()) << client.stderr_text();
  ASSERT_TRUE(reported_more("state=playing", 0)) << "the video did not play";

  ASSERT_TRUE(client_calls_reach(client, 1)) << everything();
  auto calls = client_calls(client);
  EXPECT_EQ(calls[0].method, "Inhibit");
  EXPECT_FALSE(calls[0].application.empty());

  press_keys(*window, "k");
  ASSERT_TRUE(reported_more("state=paused", 0));
  ASSERT_TRUE(client_calls_reach(client, 2)) << everything();
  calls = client_calls(client);
  EXPECT_EQ(calls[1].method, "UnInhibit");
  EXPECT_EQ(calls[1].cookie, calls[0].cookie);

  press_keys(*window, "p");
  ASSERT_TRUE(reported_more("state=playing", 1));
  ASSERT_TRUE(client_calls_reach(client, 3)) << everything();
  EXPECT_EQ(client_calls(client)[2].method, "Inhibit");

  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
  calls = client_calls(client);
  ASSERT_EQ(calls.size(), 4u) << everything();
  EXPECT_EQ(calls[3].method, "UnInhibit");
  EXPECT_EQ(calls[3].cookie, calls[2].cookie);
}

// Leaving the page lets the screen sleep; so does removing the frame that plays while a radio
// plays on in the page: the frame's report goes with it.
TEST_F(ScreenAwakeAndMediaKeysTest, LeavingThePageOrRemovingThePlayingFrameLetsTheScreenSleep) {
  struct Case {
    const char* name;
    const std::string& page;
    const char* key;
    const char* then_asked;  // the request that shows the page acted on the key
  };
  for (const Case c : {Case{"leaving the page", kVideoPage, "n", "/elsewhere"},
                       Case{"removing the frame", kFramedVideoPage, "r", "/removed"}}) {
    SCOPED_TRACE(c.name);
    page_ = c.page;
    const std::size_t playing = reports("state=playing");
    auto client = start_client();
    auto window = wait_for_window(kMainTitle, 15s);
    ASSERT_TRUE(window.has_value()) << client.stderr_text();
    ASSERT_TRUE(reported_more("state=playing", playing)) << "the video did not play";
    ASSERT_TRUE(client_calls_reach(client, 1)) << everything();

    press_keys(*window, c.key);
    ASSERT_TRUE(eventually([&] { return !service_.requests_at(c.then_asked).empty(); }, 20s));
    ASSERT_TRUE(client_calls_reach(client, 2)) << everything();
    const auto calls = client_calls(client);
    EXPECT_EQ(calls[1].method, "UnInhibit");
    EXPECT_EQ(calls[1].cookie, calls[0].cookie);
    close_window(kMainTitle);
    EXPECT_EQ(client.wait_exit(10s), 0);
    EXPECT_EQ(client_calls(client).size(), 2u) << everything();
  }
}

// A navigation that never replaces the page (here an answer without content; a refused or
// cancelled one, a download) leaves the video playing, and the screen awake with it.
TEST_F(ScreenAwakeAndMediaKeysTest, ANavigationThatLeavesThePageInPlaceKeepsTheScreenAwake) {
  auto client = start_client();
  auto window = wait_for_window(kMainTitle, 15s);
  ASSERT_TRUE(window.has_value()) << client.stderr_text();
  ASSERT_TRUE(reported_more("state=playing", 0)) << "the video did not play";
  ASSERT_TRUE(client_calls_reach(client, 1)) << everything();

  press_keys(*window, "z");
  ASSERT_TRUE(eventually([&] { return !service_.requests_at("/nothing").empty(); }, 20s));
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(client_calls(client).size(), 1u) << "the screen was let go\n" << everything();
  EXPECT_EQ(reports("state=paused"), 0u);

  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
  const auto calls = client_calls(client);
  ASSERT_EQ(calls.size(), 2u) << everything();
  EXPECT_EQ(calls[1].method, "UnInhibit");
}

// A playing video taken out of the document lets the screen sleep within seconds, though the radio
// plays on: what counts is what is in the document and playing.
TEST_F(ScreenAwakeAndMediaKeysTest, APlayingVideoTakenOutOfTheDocumentLetsTheScreenSleep) {
  struct Case {
    const char* name;
    const char* key;
  };
  for (const Case c : {Case{"the video element", "v"}, Case{"its player", "c"}}) {
    SCOPED_TRACE(c.name);
    page_ = kRemovablePlayerPage;
    const std::size_t playing = reports("state=playing");
    const std::size_t radio = reports("radio=playing");
    const std::size_t removed = service_.requests_at("/removed").size();
    auto client = start_client();
    auto window = wait_for_window(kMainTitle, 15s);
    ASSERT_TRUE(window.has_value()) << client.stderr_text();
    ASSERT_TRUE(reported_more("state=playing", playing)) << "the video did not play";
    ASSERT_TRUE(reported_more("radio=playing", radio)) << "the radio did not play";
    ASSERT_TRUE(client_calls_reach(client, 1)) << everything();

    press_keys(*window, c.key);
    ASSERT_TRUE(eventually([&] { return service_.requests_at("/removed").size() > removed; }, 20s));
    EXPECT_TRUE(eventually([&] { return client_calls(client).size() >= 2; }, 10s))
        << "the screen is still kept awake\n"
        << everything();
    const auto calls = client_calls(client);
    if (calls.size() >= 2) {
      EXPECT_EQ(calls[1].method, "UnInhibit");
      EXPECT_EQ(calls[1].cookie, calls[0].cookie);
    }
    close_window(kMainTitle);
    EXPECT_EQ(client.wait_exit(10s), 0);
  }
}

// A radio stream, and a video without sound, leave the screen to the desktop's own timer; so
// does a radio whose page reports a playing video to the client's watcher, which no page reaches.
TEST_F(ScreenAwakeAndMediaKeysTest, SoundAloneOrPictureAloneNeverKeepsTheScreenAwake) {
  struct Case {
    const char* name;
    const std::string& page;
  };
  for (const Case c : {Case{"radio", kRadioPage}, Case{"muted video", kMutedPage},
                       Case{"radio with a forged video report", kForgingRadioPage}}) {
    SCOPED_TRACE(c.name);
    page_ = c.page;
    const std::size_t playing = reports("state=playing");
    ASSERT_TRUE(eventually([&] { return all_released(); }, 20s)) << everything();
    const std::size_t engine_calls = screen_saver_.calls().size();
    auto client = start_client();
    ASSERT_TRUE(wait_for_window(kMainTitle, 15s).has_value()) << client.stderr_text();
    ASSERT_TRUE(reported_more("state=playing", playing));
    // Playback is under way; give a request time to arrive if one were coming.
    std::this_thread::sleep_for(3s);
    close_window(kMainTitle);
    EXPECT_EQ(client.wait_exit(10s), 0);
    EXPECT_TRUE(client_calls(client).empty()) << everything();
    if (c.page != kMutedPage) {
      // Nor did the engine's own processes ask for anything for the radio.
      EXPECT_EQ(screen_saver_.calls().size(), engine_calls) << everything();
    }
    if (c.page == kForgingRadioPage) {
      EXPECT_EQ(reports("forged=refused"), 1u) << "the page reached the watcher's channel";
    }
  }
}

TEST_F(ScreenAwakeAndMediaKeysTest, MediaKeysPauseAndResumeThePagesVideo) {
  auto client = start_client();
  ASSERT_TRUE(wait_for_window(kMainTitle, 15s).has_value()) << client.stderr_text();
  ASSERT_TRUE(reported_more("state=playing", 0));

  MediaPlayerClient bus;
  const auto player = bus.wait_for_player();
  ASSERT_TRUE(player.has_value()) << "the page's media session is not on the bus";
  EXPECT_EQ(bus.identity(*player), "ZARVO TV");

  ASSERT_TRUE(bus.play_pause(*player));
  EXPECT_TRUE(reported_more("state=paused", 0)) << "PlayPause did not pause the video";
  ASSERT_TRUE(bus.play_pause(*player));
  EXPECT_TRUE(reported_more("state=playing", 1)) << "PlayPause did not resume the video";
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(10s), 0);
}

}  // namespace
}  // namespace zarvo::testing
