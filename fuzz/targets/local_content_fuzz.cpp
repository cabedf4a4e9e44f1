// Request paths on the local content origin: any page can ask for any path.
#include <brotli/encode.h>

#include <string>
#include <vector>

#include "shell/local_content.h"
#include "support.h"

using namespace zarvo;
using namespace zarvo::fuzz;

namespace {

// Serves the fuzzer's bytes as a request path from a small fixed set of pages and requires that
// whatever comes back is the text of one of them. The set is built on the first input and kept for
// later ones: each text is compressed with Brotli, then listed under its path beside one damaged
// entry. Before the lookup, the same bytes must percent-decode to text that passes the UTF-8
// check.
struct Pages {
  std::vector<std::string> texts;
  std::vector<std::vector<unsigned char>> compressed;
  shell::LocalPageSet set;
};

std::vector<unsigned char> compress(const std::string& text) {
  // The buffer starts at Brotli's worst-case length plus 16 spare bytes. The encoder reads size as
  // the room available and overwrites it with the length written, which the resize then cuts to.
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  require(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                                text.size(), reinterpret_cast<const std::uint8_t*>(text.data()),
                                &size, out.data()) == BROTLI_TRUE,
          "the page compresses");
  out.resize(size);
  return out;
}

const Pages& pages() {
  static const Pages p = [] {
    Pages p;
    // One path is percent-encoded (%ED%95%9C is the UTF-8 of 한) and another holds raw UTF-8, so
    // both spellings occur as keys.
    const std::pair<const char*, const char*> files[] = {
        {"/index.html", "<!doctype html><title>home</title>"},
        {"/guide.html", "<p>guide</p>"},
        {"/docs/index.html", "<p>docs</p>"},
        {"/%ED%95%9C.css", "body{}"},
        {"/한/글.js", "void 0;"},
    };
    std::vector<shell::LocalPage> list;
    for (const auto& [path, text] : files) {
      p.texts.emplace_back(text);
      p.compressed.push_back(compress(text));
    }
    for (std::size_t i = 0; i < std::size(files); ++i) {
      list.push_back({files[i].first, p.compressed[i], "text/plain"});
    }
    // A damaged file: a lookup that lands on it finds nothing.
    static const unsigned char broken[] = {0x1b, 0xff, 0x00, 0x42};
    list.push_back({"/broken.html", broken, "text/html"});
    const_cast<Pages&>(p).set = shell::LocalPageSet(std::move(list));
    return p;
  }();
  return p;
}

// The lead byte gives the sequence length, and 0 marks a byte that cannot start one. For ED 95 9C,
// n is 3, both followers have top bits 10, and i moves on by 3. A sequence cut off by the end is
// refused before its followers are read.
bool is_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80                 ? 1
                    : c >= 0xC2 && c <= 0xDF ? 2
                    : c >= 0xE0 && c <= 0xEF ? 3
                    : c >= 0xF0 && c <= 0xF4 ? 4
                                             : 0;
    if (n == 0 || i + n > s.size()) {
      return false;
    }
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
        return false;
      }
    }
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path = text_of(data, size);
  require(is_utf8(shell::percent_decode_lossy(path)), "a decoded path is UTF-8");
  const auto& p = pages();
  if (const auto file = p.set.lookup(path)) {
    // The damaged page has no entry in texts, so serving it would break this property too.
    bool known = false;
    for (const auto& text : p.texts) {
      known = known || file->bytes == text;
    }
    require(known, "a lookup serves one of the compiled-in files and nothing else");
  }
  return 0;
}
