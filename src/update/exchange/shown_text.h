#pragma once

// How outside texts (addresses, server answers) are quoted in the updater's error lines.

#include <cstddef>
#include <string>
#include <string_view>

namespace zarvo::update {

// How much of an outside text an error line quotes before cutting it short.
inline constexpr std::size_t kShownTextLimit = 200;
// A URL is quoted whole: the error lines that name one are exact texts, and a signed download
// URL of a CDN runs to a few thousand characters. The bound only keeps a hostile one from making
// a line of megabytes.
inline constexpr std::size_t kShownUrlLimit = 64 * 1024;

// Outside text (a URL, an archive entry name, a signature field) made fit to quote in an error
// line that may reach a terminal: C0 controls, DEL and bytes that are not UTF-8 become \xNN, C1
// controls and the bidirectional controls become \u{NNNN}, and past `limit` characters the rest
// is replaced by "…" and the full length in bytes.
[[nodiscard]] std::string shown_text(std::string_view text, std::size_t limit = kShownTextLimit);

// A URL quoted in an error line, escaped as above, cut only past kShownUrlLimit characters.
[[nodiscard]] inline std::string shown_url(std::string_view url) {
  return shown_text(url, kShownUrlLimit);
}

// The same escapes for a whole line, without the cut. A line whose quotes are already escaped
// passes unchanged.
[[nodiscard]] std::string without_controls(std::string_view line);

}  // namespace zarvo::update
