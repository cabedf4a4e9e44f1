/*
 * Tests the rule that decides whether a navigation of the top document is allowed or blocked, and
 * the two parts it rests on. origin_of reduces URLs to origins, and FrameOrigins remembers which
 * frame origins were seen and whether the viewer has used them. The verdict table fills a
 * FrameOrigins, describes one navigation and passes both to judge_top_navigation with a
 * stand-alone registrable domain function, so no real suffix list is needed.
 */
#include "shell/gtk/top_navigation_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarvo::shell::gtk {
namespace {

// The public suffix list as far as these cases need it: IP addresses and "localhost" have no
// registrable domain, a name of two labels or more has its last two.
std::string fake_registrable_domain(std::string_view host) {
  if (host == "localhost" || host.find_first_not_of("0123456789.") == std::string_view::npos ||
      host.starts_with('[')) {
    return "";
  }
  const auto last = host.rfind('.');
  if (last == std::string_view::npos) {
    return "";
  }
  const auto before = host.rfind('.', last - 1);
  return std::string(before == std::string_view::npos ? host : host.substr(before + 1));
}

TEST(TopNavigationRule, OriginsAreTheEnginesSerialization) {
  // Scheme and host come out in lower case, the scheme's default port is dropped, and a blob URL
  // takes the origin of the URL inside it. What has no such origin gives nullopt, the literal text
  // "null" included.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://127.0.0.1:8443/a/b?c#d", "https://127.0.0.1:8443"},
      {"https://127.0.0.1:443/", "https://127.0.0.1"},
      {"HTTPS://WWW.Zarvo.TV/", "https://www.zarvo.tv"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"blob:https://127.0.0.1:9443/5d8f", "https://127.0.0.1:9443"},
      {"about:blank", std::nullopt},
      {"data:text/html,hi", std::nullopt},
      {"", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& [url, origin] : cases) {
    EXPECT_EQ(origin_of(url), origin) << url;
  }
}

struct Frame {
  const char* origin;
  bool used;
};

struct Case {
  const char* name;
  // The URL of the current top document; empty when there is none yet.
  const char* top;
  std::vector<Frame> frames;
  const char* destination;
  // An absent referrer and one that names no origin are different cases: the first is judged by
  // the frames seen, while "null" is blocked in the table.
  std::optional<const char*> referrer;
  bool gesture;
  TopNavigationVerdict expected;
};

TEST(TopNavigationRule, AFrameOfAnotherOriginNavigatesTheTopOnlyWithTheViewer) {
  using enum TopNavigationVerdict;
  const char* top = "https://127.0.0.1:8443/";
  // Same host as the top but another port: another origin, on an IP address that has no
  // registrable domain.
  const std::vector<Frame> unused_ad{{"https://127.0.0.1:9443", false}};
  const std::vector<Frame> used_ad{{"https://127.0.0.1:9443", true}};
  const char* ad = "https://127.0.0.1:9443/ad.html";
  const char* takeover = "https://127.0.0.1:9443/login";
  const Case cases[] = {
      {"the ad frame, without a gesture", top, unused_ad, takeover, ad, false, kBlock},
      {"the ad frame, with the viewer's click", top, unused_ad, takeover, ad, true, kAllow},
      {"the ad frame, once the viewer has used it", top, used_ad, takeover, ad, false, kAllow},
      {"the ad frame, as an origin in its referrer", top, unused_ad, takeover,
       "https://127.0.0.1:9443/", false, kBlock},
      {"the ad frame, to a page of the top's origin", top, unused_ad, "https://127.0.0.1:8443/x",
       ad, false, kAllow},
      {"the ad frame, to a page of the top's origin on its default port", "https://127.0.0.1/",
       unused_ad, "https://127.0.0.1:443/x", ad, false, kAllow},
      {"the ad frame, to another site (the engine's own rule judged it)", top, unused_ad,
       "https://evil.example/", ad, false, kAllow},
      {"the ad frame, to a blob of its own", top, unused_ad, "blob:https://127.0.0.1:9443/5d8f", ad,
       false, kBlock},
      {"the ad frame, to the top's host in plain http", top, unused_ad, "http://127.0.0.1:8443/",
       ad, false, kBlock},
      {"a frame whose referrer names no origin", top, unused_ad, takeover, "null", false, kBlock},
      {"the top document itself, to another origin of its host", top, unused_ad, takeover,
       "https://127.0.0.1:8443/", false, kAllow},
      {"a frame of the top's origin", top, unused_ad, takeover, "https://127.0.0.1:8443/frame.html",
       false, kAllow},
      {"no referrer, while an unused frame of another origin is there", top, unused_ad, takeover,
       std::nullopt, false, kBlock},
      {"no referrer, and every such frame used", top, used_ad, takeover, std::nullopt, false,
       kAllow},
      {"no referrer, and no frame of another origin",
       top,
       {{"https://127.0.0.1:8443", false}},
       takeover,
       std::nullopt,
       false,
       kAllow},
      {"another subdomain of the top's registrable domain",
       "https://www.zarvo.tv/",
       {{"https://ads.zarvo.tv", false}},
       "https://ads.zarvo.tv/x",
       "https://ads.zarvo.tv/",
       false,
       kAllow},
      {"localhost on another port (no registrable domain)",
       "https://localhost:8443/",
       {{"https://localhost:9443", false}},
       "https://LOCALHOST:9443/x",
       "https://localhost:9443/",
       false,
       kBlock},
      {"before the first document", "", unused_ad, takeover, ad, false, kAllow},
      {"from an opaque top", "about:blank", unused_ad, takeover, ad, false, kAllow},
  };
  for (const Case& c : cases) {
    // Filled afresh for each case, since use by the viewer sticks to an origin once it is
    // reported.
    FrameOrigins frames;
    for (const Frame& f : c.frames) {
      frames.seen(f.origin, f.used);
    }
    // The string views point at literals held by the case, which outlive the call.
    const TopNavigation navigation{
        .destination = c.destination,
        .referrer = c.referrer ? std::optional<std::string_view>(*c.referrer) : std::nullopt,
        .user_gesture = c.gesture,
    };
    EXPECT_EQ(judge_top_navigation(navigation, c.top, frames, &fake_registrable_domain), c.expected)
        << c.name;
  }
}

TEST(TopNavigationRule, FrameOriginsKeepTheViewersUseAndCountWhatTheyCannotHold) {
  FrameOrigins frames;
  frames.seen("https://127.0.0.1:9443", false);
  // The argument is the origin to leave out. Seen from port 8443 the unused 9443 frame counts;
  // with 9443 itself left out nothing remains.
  EXPECT_TRUE(frames.any_unused_besides("https://127.0.0.1:8443"));
  EXPECT_FALSE(frames.any_unused_besides("https://127.0.0.1:9443"));
  frames.seen("https://127.0.0.1:9443", true);
  // A later report of a new frame of the origin does not take the use back.
  frames.seen("https://127.0.0.1:9443", false);
  EXPECT_TRUE(frames.used("https://127.0.0.1:9443"));
  EXPECT_FALSE(frames.any_unused_besides("https://127.0.0.1:8443"));

  // These 100 origins are all reported as used, and 9443 is used too. The true answer below can
  // therefore come only from origins that did not fit.
  for (int port = 10000; port < 10100; ++port) {
    frames.seen("https://127.0.0.1:" + std::to_string(port), true);
  }
  // Origins past what is kept are taken as unused; those kept keep their use.
  EXPECT_TRUE(frames.any_unused_besides("https://127.0.0.1:8443"));
  // The first port is still held and the last is not, so the limit lies somewhere between them;
  // the test does not pin down the exact number.
  EXPECT_TRUE(frames.used("https://127.0.0.1:10000"));
  EXPECT_FALSE(frames.used("https://127.0.0.1:10099"));
  // Clearing must also forget that origins did not fit, or the answer below would stay true with
  // no frame left.
  frames.clear();
  EXPECT_FALSE(frames.any_unused_besides("https://127.0.0.1:8443"));
}

}  // namespace
}  // namespace zarvo::shell::gtk
