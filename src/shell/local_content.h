#pragma once

// The compiled-in local pages and the answers to requests for them.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::shell {

// The name the local content goes by: the scheme the Linux web context serves it on, the host
// name's first label on Windows.
inline constexpr std::string_view kLocalScheme = "zarvo";

// One compiled-in file, stored brotli-compressed.
struct LocalPage {
  std::string path;  // with a leading "/", e.g. "/index.html"
  std::span<const unsigned char> brotli;
  std::string content_type;
};

struct LocalFile {
  std::string bytes;
  std::string content_type;
};

// The compiled-in pages, keyed by path.
class LocalPageSet {
 public:
  LocalPageSet() = default;
  explicit LocalPageSet(std::vector<LocalPage> pages) : pages_(std::move(pages)) {}

  // Looks up a request path on the local origin: strips one trailing and one leading "/",
  // percent-decodes, then tries the path, path + ".html", path + "/index.html" and
  // "index.html". None when nothing matches or a file does not decompress.
  std::optional<LocalFile> lookup(std::string_view request_path) const;

  const std::vector<LocalPage>& pages() const { return pages_; }

 private:
  const LocalPage* find(std::string_view key) const;
  std::vector<LocalPage> pages_;
};

// The answer to a request the web view makes on the local origin.
struct LocalResponse {
  int status = 404;
  std::string reason;        // "OK", "Not Found"
  std::string content_type;  // empty for 404
  std::string body;
  friend bool operator==(const LocalResponse&, const LocalResponse&) = default;
};

// Answers a request for `url` from the page set served on `origin` (scheme and host, such as
// "http://zarvo.localhost"): the URL's path, without query or fragment, looked up as lookup()
// does. Every request gets an answer: 404 when nothing matches or the URL is not on the origin,
// so none goes on to the network.
[[nodiscard]] LocalResponse answer_local_request(const LocalPageSet& pages, std::string_view origin,
                                                 std::string_view url);

// Percent-decodes text; byte sequences that are not UTF-8 become U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// Decompresses a brotli stream; none when it is not valid brotli.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed);

// The page set this program was built with.
LocalPageSet compiled_pages();

}  // namespace zarvo::shell
