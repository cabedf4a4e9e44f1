#include "update/package/buffer_preparer.h"

#include <algorithm>
#include <system_error>

#include "base/fatal.h"
#include "update/package/package_memory.h"

namespace zarvo::update {
namespace {

// How far the body moves before the thread hears of it: one large page. Telling it of every
// chunk (libcurl writes 16 KiB at a time) would wake it 128 times as often for the same work.
constexpr std::size_t kStretch = 2u << 20;

}  // namespace

BufferPreparer::BufferPreparer(std::span<std::byte> reserved)
    : reserved_(reserved), next_news_(kStretch) {
  if (!prepares_package_stretches()) {
    return;
  }
  try {
    thread_ = std::thread([this] { prepare_until_done(); });
  } catch (const std::system_error&) {
    // Slower, not wrong: body_reached() makes the stretches ready itself.
  }
}

BufferPreparer::~BufferPreparer() {
  if (!thread_.joinable()) {
    return;
  }
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  moved_.notify_one();
  thread_.join();
}

void BufferPreparer::body_reached(std::size_t end) {
  if (!thread_.joinable()) {
    if (end > prepared_inline_ && prepared_inline_ < reserved_.size()) {
      const std::size_t until = std::min(reserved_.size(), end + kPreparedAhead);
      prepare_package_stretch(reserved_.subspan(prepared_inline_, until - prepared_inline_));
      prepared_inline_ = until;
    }
    return;
  }
  if (end < next_news_) {
    return;
  }
  next_news_ = end + kStretch;
  {
    std::lock_guard lock(mutex_);
    reached_ = end;
  }
  moved_.notify_one();
}

void BufferPreparer::prepare_until_done() {
  base::set_thread_name("package-memory");
  const std::size_t size = reserved_.size();
  std::size_t prepared = 0;
  while (prepared < size) {
    std::size_t from = 0;
    std::size_t until = 0;
    {
      std::unique_lock lock(mutex_);
      const auto limit = [&] { return std::min(size, reached_ + kPreparedAhead); };
      moved_.wait(lock, [&] { return stop_ || limit() > prepared; });
      if (stop_) {
        return;
      }
      // What the body has passed it has faulted in itself.
      from = std::max(prepared, reached_);
      until = limit();
    }
    if (until > from) {
      prepare_package_stretch(reserved_.subspan(from, until - from));
    }
    prepared = until;
  }
}

}  // namespace zarvo::update
