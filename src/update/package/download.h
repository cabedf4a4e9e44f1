#pragma once

// The package download: the body into memory, digested on the way, verified at the end.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

#include "update/package/pending_update.h"
#include "update/update_error.h"

namespace zarvo::update {

// Called after each chunk of the body with the chunk's length and the announced total length.
using DownloadChunkCallback =
    std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> total_length)>;
// Called once after the last chunk, before the package is verified.
using DownloadFinishCallback = std::function<void()>;

// Fetches the update's package and proves it against the configured public key. Completes with
// the verified bytes, which are held once in memory.
[[nodiscard]] std::expected<std::vector<std::byte>, UpdateError> download(
    const PendingUpdate& update, const DownloadChunkCallback& on_chunk,
    const DownloadFinishCallback& on_finish);

}  // namespace zarvo::update
