/*
 * Answers requests for the pages built into the program: answer_local_request checks the origin
 * and cuts the URL down to its path, lookup decodes the path and tries a few file names through
 * find, and brotli_decompress unpacks the match. A failed step ends as a 404. Pages are unpacked
 * anew for each request, as nothing is cached.
 */
#include "shell/local_content.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

#include "base/utf8.h"

namespace zarvo::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

}  // namespace

// Decodes once, so %2541 becomes %41 and not A. A percent sign without two hex digits after it, as
// in 100% or %zz, is kept as it is.
std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  // UTF-8 is repaired only at the end, because one character may span several escapes, as in
  // %C3%A9.
  return base::utf8_lossy(bytes);
}

std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) {
    return std::nullopt;
  }
  std::string out;
  const std::uint8_t* next_in = compressed.data();
  std::size_t avail_in = compressed.size();
  std::array<std::uint8_t, 4096> buffer{};
  for (;;) {
    std::uint8_t* next_out = buffer.data();
    std::size_t avail_out = buffer.size();
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in,
                                                      &avail_out, &next_out, nullptr);
    // Appended before the result is checked, as the last piece arrives together with success. With
    // 96 bytes of the buffer unused, 4000 are taken.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - avail_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      return out;
    }
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      return std::nullopt;  // an error, or input that ends too early
    }
  }
}

// Case matters here, and the first of two equal paths wins. The pointer is into pages_, so it
// lasts no longer than the set.
const LocalPage* LocalPageSet::find(std::string_view key) const {
  for (const auto& page : pages_) {
    std::string_view path(page.path);
    if (path.starts_with('/')) {
      path.remove_prefix(1);
    }
    if (path == key) {
      return &page;
    }
  }
  return nullptr;
}

std::optional<LocalFile> LocalPageSet::lookup(std::string_view request_path) const {
  if (request_path.ends_with('/')) {
    // Stripped before decoding, so an encoded slash at the end (%2F) stays in the path.
    request_path.remove_suffix(1);
  }
  std::string path = percent_decode_lossy(request_path);
  if (path.starts_with('/')) {
    path.erase(0, 1);
  }
  if (path.empty()) {
    path = "index.html";
  }
  // A request for /docs/ tries docs, docs.html, docs/index.html and index.html. The last makes an
  // unknown path answer with the index page; a match that does not unpack ends the search.
  for (const std::string& candidate :
       {path, path + ".html", path + "/index.html", std::string("index.html")}) {
    if (const LocalPage* page = find(candidate)) {
      auto bytes = brotli_decompress(page->brotli);
      if (!bytes) {
        return std::nullopt;
      }
      return LocalFile{*std::move(bytes), page->content_type};
    }
  }
  return std::nullopt;
}

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace

LocalResponse answer_local_request(const LocalPageSet& pages, std::string_view origin,
                                   std::string_view url) {
  const LocalResponse not_found{404, "Not Found", {}, {}};
  // Scheme and host compare without regard to case, while the path keeps its case for find.
  if (url.size() < origin.size() || !equal_ignoring_case(url.substr(0, origin.size()), origin)) {
    return not_found;
  }
  std::string_view rest = url.substr(origin.size());
  // "http://zarvo.localhost.example/" has the origin as its prefix and is another host.
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') {
    return not_found;
  }
  // Without ? or # the position is npos and substr takes the whole rest; an empty path leads to
  // the index page.
  const std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  auto file = pages.lookup(path);
  if (!file) {
    return not_found;
  }
  return LocalResponse{200, "OK", std::move(file->content_type), std::move(file->bytes)};
}

}  // namespace zarvo::shell
