#include "shell/gtk/top_navigation_rule.h"

#include <algorithm>
#include <utility>

#include "config/url.h"

namespace zarvo::shell::gtk {
namespace {

struct Place {
  std::string origin;
  std::string host;
};

std::optional<Place> place_of(std::string_view url) {
  constexpr std::string_view kBlob = "blob:";
  if (url.size() > kBlob.size() && config::ascii_lower(url.substr(0, kBlob.size())) == kBlob) {
    url.remove_prefix(kBlob.size());
  }
  const auto parsed = config::Url::parse(url);
  if (!parsed || parsed->host().empty()) {
    return std::nullopt;
  }
  // Any scheme with a host has an origin of that form, the client's own local scheme among them.
  std::string host = config::ascii_lower(parsed->host());
  Place place{.origin = config::ascii_lower(parsed->scheme()) + "://" + host,
              .host = std::move(host)};
  if (parsed->port()) {
    place.origin += ':';
    place.origin += std::to_string(*parsed->port());
  }
  return place;
}

// The site as the engine judges it: the place's registrable domain, or its host where there is
// none.
const std::string& site_of(const Place& place, const std::string& domain) {
  return domain.empty() ? place.host : domain;
}

}  // namespace

std::optional<std::string> origin_of(std::string_view url) {
  auto place = place_of(url);
  if (!place) {
    return std::nullopt;
  }
  return std::move(place->origin);
}

void FrameOrigins::seen(const std::string& origin, bool used) {
  if (auto found = origins_.find(origin); found != origins_.end()) {
    found->second = found->second || used;
  } else if (origins_.size() < kMaxOrigins) {
    origins_.emplace(origin, used);
  } else {
    overflowed_ = true;
  }
}

void FrameOrigins::clear() {
  origins_.clear();
  overflowed_ = false;
}

bool FrameOrigins::used(std::string_view origin) const {
  const auto found = origins_.find(origin);
  return found != origins_.end() && found->second;
}

bool FrameOrigins::any_unused_besides(std::string_view top) const {
  return overflowed_ || std::ranges::any_of(origins_, [&](const auto& entry) {
           return !entry.second && entry.first != top;
         });
}

TopNavigationVerdict judge_top_navigation(const TopNavigation& navigation, std::string_view top_url,
                                          const FrameOrigins& frames,
                                          RegistrableDomain registrable_domain) {
  using enum TopNavigationVerdict;
  if (navigation.user_gesture) {
    return kAllow;
  }
  const auto top = place_of(top_url);
  const auto destination = place_of(navigation.destination);
  // An opaque top (the first document, a data: page) is not a page of the service to take over;
  // an opaque destination shows no page of another origin in its place.
  if (!top || !destination || destination->origin == top->origin) {
    return kAllow;
  }
  const std::string top_domain = registrable_domain(top->host);
  const std::string destination_domain = registrable_domain(destination->host);
  if (!top_domain.empty() && destination_domain == top_domain) {
    return kAllow;
  }
  if (site_of(*destination, destination_domain) != site_of(*top, top_domain)) {
    // The engine has judged whoever asked for this one.
    return kAllow;
  }
  if (navigation.referrer) {
    const auto initiator = origin_of(*navigation.referrer);
    if (initiator && (*initiator == top->origin || frames.used(*initiator))) {
      return kAllow;
    }
    return kBlock;
  }
  return frames.any_unused_besides(top->origin) ? kBlock : kAllow;
}

}  // namespace zarvo::shell::gtk
