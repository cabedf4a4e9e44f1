// The writer that stands between the main thread and standard error.

#include "app/queued_writer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zarvo::app {
namespace {

// A sink that records what reaches it, and that can be held as a stalled terminal holds a write.
class Sink {
 public:
  void write(std::string_view text) {
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !held_; });
    written_.emplace_back(text);
    changed_.notify_all();
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }
  void wait_entered() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  void wait_written(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return written_.size() >= n; });
  }
  std::vector<std::string> written() {
    std::lock_guard lock(mutex_);
    return written_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool entered_ = false;
  std::vector<std::string> written_;
};

std::string numbered(int i) {
  return "line " + std::to_string(1000 + i) + "\n";  // 10 bytes
}

TEST(QueuedWriter, WritesEveryTextInTheOrderGiven) {
  Sink sink;
  std::vector<std::string> given;
  {
    QueuedWriter writer([&](std::string_view t) { sink.write(t); }, 64 * 1024);
    for (int i = 0; i < 2000; ++i) {
      given.push_back(numbered(i));
      writer.offer(given.back());
      if (i % 100 == 0)
        std::this_thread::yield();
    }
  }
  // 20,000 bytes in all: within the bound however far the sink falls behind.
  EXPECT_EQ(sink.written(), given);
}

// A sink that never returns holds the writer's thread, never the one that offers: texts beyond
// the bound are dropped, and once the sink answers again their count comes where they were.
TEST(QueuedWriter, AStalledSinkDropsTextsPastTheBoundAndCountsThem) {
  Sink sink;
  sink.hold();
  {
    QueuedWriter writer([&](std::string_view t) { sink.write(t); }, 100);
    writer.offer(numbered(0));
    sink.wait_entered();  // the first text is in the sink's write, and still counts
    for (int i = 1; i < 50; ++i)
      writer.offer(numbered(i));
    sink.release();
    sink.wait_written(10);
    writer.offer("after\n");
  }
  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i)
    expected.push_back(numbered(i));
  expected.push_back(
      "[ZARVO TV] 40 diagnostic lines were dropped: standard error did not keep up\n");
  expected.push_back("after\n");
  EXPECT_EQ(sink.written(), expected);
}

TEST(QueuedWriter, ACountWithNothingAfterItIsWrittenOnceTheWriterCatchesUp) {
  Sink sink;
  sink.hold();
  {
    QueuedWriter writer([&](std::string_view t) { sink.write(t); }, 10);
    writer.offer(numbered(0));
    sink.wait_entered();
    writer.offer(numbered(1));
    sink.release();
  }
  EXPECT_EQ(sink.written(),
            (std::vector<std::string>{
                numbered(0),
                "[ZARVO TV] 1 diagnostic line was dropped: standard error did not keep up\n"}));
}

}  // namespace
}  // namespace zarvo::app
