#include "update/download.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "update/http_client.h"
#include "update/minisign.h"
#include "update/package_errors.h"
#include "update/package_memory.h"

namespace zarvo::update {
namespace {

bool is_success(long status) {
  return status >= 200 && status <= 299;
}

// How far ahead of the body the reserved buffer is made ready: a few large pages, so a bogus
// announced length never brings more memory into use than the body has reached.
constexpr std::size_t kPreparedAhead = 4u << 20;
// The most address space the announced length reserves before any byte has arrived. A package
// up to this size is held once; a longer body still arrives whole and grows the buffer as it
// comes.
constexpr std::uint64_t kMaxUpFrontReservation = std::uint64_t{1} << 30;

}  // namespace

std::expected<std::vector<std::byte>, UpdateError> download(
    const PendingUpdate& update, const DownloadChunkCallback& on_chunk,
    const DownloadFinishCallback& on_finish) {
  std::vector<std::byte> package;
  std::optional<std::uint64_t> total;
  // The buffer reserved for the announced length, and how much of it is ready for writing.
  const std::byte* reserved = nullptr;
  std::size_t prepared = 0;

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
        reserved = package.data();
        advise_package_buffer({package.data(), package.capacity()});
      } catch (const std::length_error&) {
      } catch (const std::bad_alloc&) {
      }
    }
    return true;
  };
  const ChunkCallback on_body = [&](std::span<const std::byte> chunk) {
    const std::size_t end = package.size() + chunk.size();
    if (package.data() == reserved && reserved != nullptr && end > prepared &&
        end <= package.capacity()) {
      const std::size_t until = std::min(package.capacity(), end + kPreparedAhead);
      prepare_package_stretch({package.data() + prepared, until - prepared});
      prepared = until;
    }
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
