#include "app/queued_writer.h"

#include <utility>

#include "base/fatal.h"

namespace zarvo::app {

QueuedWriter::QueuedWriter(Sink sink, std::size_t max_bytes)
    : sink_(std::move(sink)), max_bytes_(max_bytes) {}

QueuedWriter::~QueuedWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void QueuedWriter::offer(std::string_view text) {
  {
    std::lock_guard lock(mutex_);
    if (queued_bytes_ + text.size() > max_bytes_) {
      ++dropped_;
      return;
    }
    queue_.push_back(Entry{std::exchange(dropped_, 0), std::string(text)});
    queued_bytes_ += text.size();
    if (!thread_.joinable()) {
      thread_ = std::thread([this] { run(); });
    }
  }
  wake_.notify_one();
}

void QueuedWriter::run() {
  base::set_thread_name("stderr writer");
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return !queue_.empty() || dropped_ > 0 || stopping_; });
    if (queue_.empty()) {
      if (dropped_ == 0) {
        return;  // stopping, with everything written
      }
      // Caught up after dropping: the count now, before whatever comes next.
      const std::size_t dropped = std::exchange(dropped_, 0);
      lock.unlock();
      sink_(dropped_lines_line(dropped));
      lock.lock();
      continue;
    }
    Entry entry = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    // The text's room is given back only once it is written: what waits in the sink's write
    // counts against the bound too.
    if (entry.dropped_before > 0) {
      sink_(dropped_lines_line(entry.dropped_before));
    }
    sink_(entry.text);
    lock.lock();
    queued_bytes_ -= entry.text.size();
  }
}

std::string dropped_lines_line(std::size_t count) {
  return "[ZARVO TV] " + std::to_string(count) +
         (count == 1 ? " diagnostic line was" : " diagnostic lines were") +
         " dropped: standard error did not keep up\n";
}

}  // namespace zarvo::app
