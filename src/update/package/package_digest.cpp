#include "update/package/package_digest.h"

#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>

#include "base/fatal.h"
#include "update/package/blake2b.h"

namespace zarvo::update {
namespace {

// Pieces are gathered into slots of 256 KiB (sixteen of libcurl's writes) before they are handed
// over: each hand-over may wake the other thread, and waking it for every write cost more
// processor time than the hash saved. On loopback the hash keeps just ahead of the transfer, so
// it empties the ring and sleeps again after nearly every slot: every wake is paid on the path
// that ends the download, and a slot of 256 KiB pays a quarter as many as one of 64 KiB. Four
// slots let the hash lag a MiB behind a burst of the transfer without holding the network up.
constexpr std::size_t kSlotBytes = 256 * 1024;
constexpr std::size_t kSlots = 4;

static_assert(PackageDigest::kSize == Blake2b512::kSize);

}  // namespace

// What the two threads share. A slot belongs to the adding thread until it is counted in
// `queued`, then to the hashing thread until `first` has moved past it; the lock guards only that
// hand-over, never a copy or a hash.
struct PackageDigest::Ring {
  enum class End { kOpen, kFinish, kAbandon };

  std::mutex mutex;
  std::condition_variable work;  // a slot queued, or the end
  std::condition_variable room;  // a slot hashed
  std::size_t first = 0;         // the oldest queued slot
  std::size_t queued = 0;
  End end = End::kOpen;

  std::unique_ptr<std::byte[]> bytes =
      std::make_unique_for_overwrite<std::byte[]>(kSlots * kSlotBytes);
  std::array<std::size_t, kSlots> lengths{};
  // The adding thread's alone: the slot it gathers pieces into, and how much of it they fill.
  std::size_t filling = 0;
  std::size_t filled = 0;
  // Touched by the hashing thread alone while it runs, and by finish() after it is joined.
  Blake2b512 hash;

  std::byte* slot(std::size_t index) { return bytes.get() + index * kSlotBytes; }
};

void ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) {
    base::fatal("libsodium could not be initialised");
  }
}

PackageDigest::PackageDigest() : ring_(std::make_unique<Ring>()) {
  try {
    thread_ = std::thread([this] { hash_until_done(); });
  } catch (const std::system_error&) {
    // Slower, not wrong: add() hashes on the calling thread.
  }
}

PackageDigest::~PackageDigest() {
  if (!thread_.joinable()) {
    return;
  }
  {
    std::lock_guard lock(ring_->mutex);
    ring_->end = Ring::End::kAbandon;
  }
  ring_->work.notify_one();
  thread_.join();
}

void PackageDigest::add(std::span<const std::byte> piece) {
  Ring& ring = *ring_;
  if (!thread_.joinable()) {
    ring.hash.update(piece);
    return;
  }
  while (!piece.empty()) {
    const std::size_t length = std::min(piece.size(), kSlotBytes - ring.filled);
    std::memcpy(ring.slot(ring.filling) + ring.filled, piece.data(), length);
    ring.filled += length;
    piece = piece.subspan(length);
    if (ring.filled == kSlotBytes) {
      hand_over();
    }
  }
}

void PackageDigest::hand_over() {
  Ring& ring = *ring_;
  ring.lengths[ring.filling] = ring.filled;
  std::unique_lock lock(ring.mutex);
  ++ring.queued;
  ring.work.notify_one();
  // The next slot to fill must be free: wait while the hash is a whole ring behind.
  ring.room.wait(lock, [&] { return ring.queued < kSlots; });
  ring.filling = (ring.first + ring.queued) % kSlots;
  ring.filled = 0;
}

void PackageDigest::hash_until_done() {
  base::set_thread_name("package-digest");
  Ring& ring = *ring_;
  for (;;) {
    std::size_t index = 0;
    {
      std::unique_lock lock(ring.mutex);
      ring.work.wait(lock, [&] { return ring.queued > 0 || ring.end != Ring::End::kOpen; });
      if (ring.end == Ring::End::kAbandon || ring.queued == 0) {
        return;
      }
      index = ring.first;
    }
    ring.hash.update({ring.slot(index), ring.lengths[index]});
    {
      std::lock_guard lock(ring.mutex);
      ring.first = (ring.first + 1) % kSlots;
      --ring.queued;
    }
    ring.room.notify_one();
  }
}

std::array<unsigned char, PackageDigest::kSize> PackageDigest::finish() {
  if (thread_.joinable()) {
    if (ring_->filled > 0) {
      hand_over();
    }
    {
      std::lock_guard lock(ring_->mutex);
      ring_->end = Ring::End::kFinish;
    }
    ring_->work.notify_one();
    thread_.join();
  }
  return ring_->hash.finish();
}

}  // namespace zarvo::update
