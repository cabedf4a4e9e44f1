// The trusted comment a verified signature carries, read as the release it names, and the
// escaping that quotes outside text in error lines.
#include <string>

#include "support.h"
#include "update/exchange/shown_text.h"
#include "update/package/release_binding.h"

using namespace zarvo::fuzz;
using namespace zarvo::update;

namespace {

// No byte or character a terminal would act on: C0, DEL, C1, the bidirectional controls; and
// nothing that is not UTF-8.
bool fit_for_a_terminal(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const auto next = [&](std::size_t k) {
      return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0;
    };
    if (c < 0x20 || c == 0x7F || c == 0xC0 || c == 0xC1 || c >= 0xF5) {
      return false;
    }
    if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
      return false;
    }
    if (c == 0xD8 && next(1) == 0x9C) {
      return false;
    }
    if (c == 0xE2 && next(1) == 0x80 &&
        (next(2) == 0x8E || next(2) == 0x8F || (next(2) >= 0xAA && next(2) <= 0xAE))) {
      return false;
    }
    if (c == 0xE2 && next(1) == 0x81 && next(2) >= 0xA6 && next(2) <= 0xA9) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = text_of(data, size);
  const auto claim = read_release_claim(text);
  if (claim && *claim) {
    // A claim is read only from the exact form, so it prints back as the same text.
    std::string form = "zarvo-release version:" + (*claim)->version + " platform:";
    for (std::size_t i = 0; i < (*claim)->platforms.size(); ++i) {
      form += (i == 0 ? "" : ",") + (*claim)->platforms[i];
    }
    require(form == text, "a release claim is read from its exact form only");
    require(
        check_release_binding(text, (*claim)->version, (*claim)->platforms, BindingRule::kRequired)
            .has_value(),
        "a claim binds to its own version and platforms");
  }
  if (claim && !*claim) {
    std::string lowered(text);
    for (char& c : lowered) {
      c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    require(lowered.find("zarvo-release") == std::string::npos,
            "a comment that names the marker, in any case, is never plain");
  }
  const std::string shown = shown_text(text, 64);
  require(fit_for_a_terminal(shown), "quoted text holds no control");
  require(fit_for_a_terminal(without_controls(text)), "an error line holds no control");
  return 0;
}
