#include "update/download.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "update/http_client.h"
#include "update/minisign.h"
#include "update/package_errors.h"

namespace zarvo::update {
namespace {

bool is_success(long status) {
  return status >= 200 && status <= 299;
}

// The most that the announced length reserves before any byte has arrived. A longer body still
// arrives whole; it only grows the buffer as it comes.
constexpr std::uint64_t kMaxUpFrontReservation = 64 * 1024 * 1024;

}  // namespace

std::expected<std::vector<std::byte>, UpdateError> download(
    const PendingUpdate& update, const DownloadChunkCallback& on_chunk,
    const DownloadFinishCallback& on_finish) {
  std::vector<std::byte> package;
  std::optional<std::uint64_t> total;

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
      } catch (const std::length_error&) {
      } catch (const std::bad_alloc&) {
      }
    }
    return true;
  };
  const ChunkCallback on_body = [&](std::span<const std::byte> chunk) {
    try {
      package.insert(package.end(), chunk.begin(), chunk.end());
    } catch (const std::exception&) {
      return false;  // out of memory: reported as a body that could not be read
    }
    if (on_chunk) {
      on_chunk(chunk.size(), total);
    }
    return true;
  };

  auto head = http_get(update.download_url.str(), "application/octet-stream", update.http_options,
                       on_head, on_body, BodyErrorForm::kWithoutUrl);
  if (!head) {
    return std::unexpected(head.error());
  }
  if (!is_success(head->status)) {
    return std::unexpected(download_status_error(head->status, head->reason));
  }
  if (on_finish) {
    on_finish();
  }
  if (auto verified = verify_package(package, update.signature, update.pubkey); !verified) {
    return std::unexpected(verified.error());
  }
  return package;
}

}  // namespace zarvo::update
