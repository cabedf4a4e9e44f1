#pragma once

// The update endpoint's address, its placeholders filled in for this build and version.

#include <expected>
#include <string>
#include <string_view>

#include "config/url.h"
#include "update/build_constants.h"
#include "update/update_error.h"

namespace zarvo::update {

// The endpoint's text as a browser's URL parser writes it: characters a path may not hold
// literally ({, }, ", <, >, `) are percent-encoded there; the query keeps its braces.
std::string normalized_text(const config::Url& endpoint);

// The version text made safe for a URL: control bytes, "+" and non-ASCII bytes become %XX.
std::string encode_version(std::string_view version);

// Fills the {{current_version}}, {{target}}, {{arch}} and {{bundle_type}} placeholders of an
// endpoint, in their percent-encoded path form first and then in their plain query form, and
// parses the result. A result that is no URL is the URL error.
[[nodiscard]] std::expected<config::Url, UpdateError> fill_endpoint(
    const config::Url& endpoint, std::string_view current_version, const BuildConstants& build);

}  // namespace zarvo::update
