#pragma once

// The top-navigation guard's rule, apart from the engine so that it is tested alone.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo::shell::gtk {

// The origin of a URL as the engine serializes it ("https://host", "https://host:8443"), the
// inner one of a blob: URL, or none for an opaque origin (data:, about:, a URL that does not
// parse), which is the same as no other.
[[nodiscard]] std::optional<std::string> origin_of(std::string_view url);

// The frames of the top document whose origin is another one, as their own scripts in the client's
// script world report them: each origin, and whether the viewer has used a frame of it (pressed a
// key or a button in it, touched it). Forgotten when the top document changes.
class FrameOrigins {
 public:
  void seen(const std::string& origin, bool used);
  void clear();

  [[nodiscard]] bool used(std::string_view origin) const;
  // Whether a frame that the viewer has not used is of an origin other than `top`.
  [[nodiscard]] bool any_unused_besides(std::string_view top) const;

 private:
  // A page makes as many frames as it likes; past this many origins the ones not kept count as
  // unused.
  static constexpr std::size_t kMaxOrigins = 64;

  std::map<std::string, bool, std::less<>> origins_;
  bool overflowed_ = false;
};

// A navigation of the top document that the engine asks about, before it is made.
struct TopNavigation {
  std::string_view destination;
  // The Referer the engine gives the request: the document that asked for the navigation, as its
  // URL or its origin, or none when that document's referrer policy withholds it.
  std::optional<std::string_view> referrer;
  bool user_gesture = false;
};

// The registrable domain of a host ("zarvo.tv" for "www.zarvo.tv"), or "" for an IP address and
// for a host that is a public suffix itself ("localhost").
using RegistrableDomain = std::string (*)(std::string_view host);

enum class TopNavigationVerdict { kAllow, kBlock };

// Whether a frame takes over the window: a frame of another origin than the top document may
// navigate the top only after a user gesture or once the viewer has used it, unless the
// destination is of the top document's origin or registrable domain; the top document and frames
// of its origin navigate it freely. That is the rule of the browser the Windows client embeds.
//
// The engine here already refuses a frame of another origin that the viewer has not used the
// navigation of the top to another site, where it takes a host without a registrable domain (an
// IP address, "localhost") for its own site. What it lets through beyond the rule is a navigation
// to the top document's host on another port or scheme; only there is the initiator asked
// about. The request names it by its Referer. Without one, it may be the top document or a frame
// that withholds its referrer: the navigation is refused while a frame of another origin that the
// viewer has not used is in the page.
[[nodiscard]] TopNavigationVerdict judge_top_navigation(const TopNavigation& navigation,
                                                        std::string_view top_url,
                                                        const FrameOrigins& frames,
                                                        RegistrableDomain registrable_domain);

}  // namespace zarvo::shell::gtk
