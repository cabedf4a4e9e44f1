#pragma once

// The thread that makes a downloading package's buffer ready ahead of its body.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>
#include <thread>

namespace zarvo::update {

// Makes the buffer reserved for a package ready for writing (prepare_package_stretch) a few MiB
// ahead of the body, on a thread of its own.
//
// The first write to fresh memory costs the kernel a cleared page, and on a virtual machine the
// host's page besides: between 0.01 and 0.5 s for 256 MiB here, as much as the whole transfer.
// Made ready on the downloading thread, it is added to the transfer; here it runs beside it. It
// never runs further ahead than the body's end plus kPreparedAhead, so a bogus announced length
// brings no more memory into use than the body has reached. Should the thread fall behind, the
// body's writes fault the pages in themselves and the thread skips to the body's end.
//
// When no thread can be started, the stretches are made ready on the calling thread, as the
// body reaches them; where the platform makes nothing ready, no thread is started.
class BufferPreparer {
 public:
  static constexpr std::size_t kPreparedAhead = 4u << 20;

  // `reserved` is the whole buffer, already advised (advise_package_buffer). It must stay
  // where it is until the preparer is gone.
  explicit BufferPreparer(std::span<std::byte> reserved);
  // Stops the thread where it stands and joins it.
  ~BufferPreparer();
  BufferPreparer(const BufferPreparer&) = delete;
  BufferPreparer& operator=(const BufferPreparer&) = delete;

  // The body now ends `end` bytes into the buffer. Called for every chunk; the other thread only
  // hears of it each time the body has moved a stretch further.
  void body_reached(std::size_t end);

 private:
  void prepare_until_done();

  std::span<std::byte> reserved_;
  std::mutex mutex_;
  std::condition_variable moved_;
  std::size_t reached_ = 0;  // as the thread was last told
  bool stop_ = false;
  // The calling thread's alone: where the body must be before the thread is told again, and,
  // without a thread, how much is ready.
  std::size_t next_news_ = 0;
  std::size_t prepared_inline_ = 0;
  std::thread thread_;
};

}  // namespace zarvo::update
