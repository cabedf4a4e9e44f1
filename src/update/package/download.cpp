#include "update/package/download.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "base/try.h"
#include "update/exchange/http_client.h"
#include "update/exchange/shown_text.h"
#include "update/package/buffer_preparer.h"
#include "update/package/minisign.h"
#include "update/package/package_memory.h"
#include "update/package/release_binding.h"
#include "update/update_error.h"

namespace zarvo::update {
namespace {

bool is_success(long status) {
  return status >= 200 && status <= 299;
}

// The most address space the announced length reserves before any byte has arrived. A package
// up to this size is held once; a longer body still arrives whole and grows the buffer as it
// comes.
constexpr std::uint64_t kMaxUpFrontReservation = std::uint64_t{1} << 30;

}  // namespace

std::expected<std::vector<std::byte>, UpdateError> download(
    const PendingUpdate& update, const DownloadChunkCallback& on_chunk,
    const DownloadFinishCallback& on_finish) {
  if (update.http_options.https_only && update.download_url.scheme() != "https") {
    return std::unexpected(
        UpdateError(UpdateError::Kind::kInsecureTransport,
                    "The download URL must use a secure protocol like `https`: " +
                        shown_url(update.download_url.str())));
  }
  // Read before the first byte, so that the digest of the prehashed form grows with the body and
  // the proof is ready when the last byte is in; its errors still come after the transfer's.
  PackageVerifier verifier(update.signature, update.pubkey);
  const std::uint64_t max_bytes = update.package_rules.max_bytes;
  bool too_large = false;
  std::vector<std::byte> package;
  std::optional<std::uint64_t> total;
  // Makes the buffer reserved for the announced length ready ahead of the body, while it stays
  // where it is. Declared after the package, so that it stops before the buffer is freed.
  std::optional<BufferPreparer> preparer;

  const HeadCallback on_head = [&](const HttpResponseHead& head) {
    if (!is_success(head.status)) {
      return false;
    }
    total = head.content_length;
    if (total) {
      // The announced length is only a hint from the server, which may lie: it reserves no more
      // than a bounded amount, and a reservation that fails leaves the buffer to grow as the
      // body arrives.
      try {
        package.reserve(static_cast<std::size_t>(std::min(*total, kMaxUpFrontReservation)));
        advise_package_buffer({package.data(), package.capacity()});
        preparer.emplace(std::span(package.data(), package.capacity()));
      } catch (const std::length_error&) {
      } catch (const std::bad_alloc&) {
      }
    }
    return true;
  };
  const ChunkCallback on_body = [&](std::span<const std::byte> chunk) {
    // The limit holds for what arrives; the announced length may lie either way.
    if (chunk.size() > max_bytes - package.size()) {
      too_large = true;
      return false;
    }
    if (preparer) {
      const std::size_t end = package.size() + chunk.size();
      if (end <= package.capacity()) {
        preparer->body_reached(end);
      } else {
        preparer.reset();  // the body outgrows the reservation: the buffer is about to move
      }
    }
    try {
      package.insert(package.end(), chunk.begin(), chunk.end());
    } catch (const std::exception&) {
      return false;  // out of memory: reported as a body that could not be read
    }
    verifier.add(chunk);
    if (on_chunk) {
      on_chunk(chunk.size(), total);
    }
    return true;
  };

  auto head = http_get(update.download_url.str(), "application/octet-stream", update.http_options,
                       on_head, on_body, BodyErrorForm::kWithoutUrl);
  preparer.reset();
  if (too_large) {
    return std::unexpected(
        UpdateError(UpdateError::Kind::kHttp, body_error(BodyErrorForm::kWithoutUrl, {}).message() +
                                                  ": the package is larger than " +
                                                  std::to_string(max_bytes) + " bytes"));
  }
  const HttpResponseHead answer = ZARVO_TRY(std::move(head));
  if (!is_success(answer.status)) {
    return std::unexpected(download_status_error(answer.status, answer.reason));
  }
  if (on_finish) {
    on_finish();
  }
  const std::string comment = ZARVO_TRY(verifier.finish(package));
  // The signature proves who made the package; its trusted comment, when it names a release,
  // proves which one, so an older or another platform's package cannot be offered in its place.
  ZARVO_TRY(check_release_binding(comment, update.version, update.package_rules.platform_keys,
                                  update.package_rules.binding));
  return package;
}

}  // namespace zarvo::update
