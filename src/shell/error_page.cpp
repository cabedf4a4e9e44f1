/*
 * Builds a self-contained HTML page as one string, fixed markup with the failure text, the address
 * and the colour set in between. Both texts pass through escape_html() wherever they go in,
 * because either could otherwise end its element and add markup.
 */
#include "shell/error_page.h"

#include <cstdio>

namespace zarvo::shell {

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the ampersand of an added entity is not escaped again. A double
  // quote grows to six characters, so the result may outgrow the reserve.
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string error_page_html(std::string_view failure_text, std::string_view address,
                            const config::Color& background) {
  // A #, six digits and the terminator fill the 8 bytes exactly while each channel is at most 255:
  // 18, 18, 24 gives #121218.
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x", background.red, background.green,
                background.blue);
  // The text colours keep a contrast of more than 7:1 on the dark background. The font list puts
  // a face with Hangul first, since the engine's text follows the user's language.
  std::string html = R"(<!doctype html>
<html><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<meta name="color-scheme" content="dark">
<title>)";
  html += escape_html(address);
  html += R"(</title>
<style>
html { background: )";
  // Needs no escaping: it holds only a # and hexadecimal digits.
  html += colour;
  html += R"(; color-scheme: dark; }
body { margin: 0; padding: 18vh 8vw; color: #ececf1;
       font: 20px/1.5 "Noto Sans CJK KR", "Noto Sans KR", "Noto Sans", sans-serif; }
h1 { font-size: 28px; font-weight: 600; margin: 0 0 12px; }
p { margin: 0; color: #b8b8c4; overflow-wrap: anywhere; }
</style></head>
<body><h1>)";
  html += escape_html(failure_text);
  html += "</h1>\n<p>";
  html += escape_html(address);
  html += "</p></body></html>\n";
  return html;
}

}  // namespace zarvo::shell
