#pragma once

// A writer that never makes its caller wait for a slow reader.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace zarvo::app {

// Hands texts to one thread of its own that passes them to the sink in the order given, so that
// whoever offers a text never waits for the sink's reader: a pipe nobody empties, a terminal
// that is stopped, a disk that hangs. While texts of `max_bytes` in all wait, more are dropped
// and counted; once the writer has caught up, the count goes to the sink in their place as one
// line of its own.
class QueuedWriter {
 public:
  using Sink = std::function<void(std::string_view)>;

  QueuedWriter(Sink sink, std::size_t max_bytes);
  // Waits for the texts still queued, and for the sink's write under way.
  ~QueuedWriter();
  QueuedWriter(const QueuedWriter&) = delete;
  QueuedWriter& operator=(const QueuedWriter&) = delete;

  // Takes a copy of the text, or drops it; never waits for the sink.
  void offer(std::string_view text);

 private:
  struct Entry {
    std::size_t dropped_before = 0;
    std::string text;
  };

  void run();

  Sink sink_;
  const std::size_t max_bytes_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Entry> queue_;
  std::size_t queued_bytes_ = 0;
  std::size_t dropped_ = 0;
  bool stopping_ = false;
  // Started with the first text: a run that has nothing to say has no thread for it.
  std::thread thread_;
};

// The line that stands for texts the writer dropped.
[[nodiscard]] std::string dropped_lines_line(std::size_t count);

}  // namespace zarvo::app
