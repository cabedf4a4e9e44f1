#include "update/package/buffer_preparer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <string_view>
#include <thread>
#include <vector>

#include "support/threads.h"

namespace zarvo::update {
namespace {

using zarvo::testing::threads_named_down_to;

constexpr std::size_t kMiB = 1u << 20;

// Fresh anonymous memory in small pages, so that what is resident tells exactly which bytes were
// made ready: a large page would bring in 2 MiB for any one of them.
class FreshMemory {
 public:
  explicit FreshMemory(std::size_t size)
      : size_(size),
        data_(static_cast<std::byte*>(
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {
    if (data_ == MAP_FAILED) {
      data_ = nullptr;
    } else {
      ::madvise(data_, size_, MADV_NOHUGEPAGE);
    }
  }
  ~FreshMemory() {
    if (data_ != nullptr) {
      ::munmap(data_, size_);
    }
  }
  FreshMemory(const FreshMemory&) = delete;
  FreshMemory& operator=(const FreshMemory&) = delete;

  std::byte* data() const { return data_; }

  // How many bytes of [from, until) are resident.
  std::size_t resident(std::size_t from, std::size_t until) const {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages((until - from + page - 1) / page);
    if (until <= from || ::mincore(data_ + from, until - from, pages.data()) != 0) {
      return 0;
    }
    std::size_t count = 0;
    for (const unsigned char p : pages) {
      count += p & 1;
    }
    return count * page;
  }

 private:
  std::size_t size_;
  std::byte* data_;
};

// Kernels before 5.14 take no advice to make memory ready: the preparer then changes nothing.
bool kernel_prepares_memory() {
  FreshMemory probe(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
  return probe.data() != nullptr &&
         ::madvise(probe.data(), ::sysconf(_SC_PAGESIZE), MADV_POPULATE_WRITE) == 0;
}

// Waits, up to a generous bound, until the thread has made [from, until) ready.
bool ready_soon(const FreshMemory& memory, std::size_t from, std::size_t until) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (memory.resident(from, until) < until - from) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The buffer is made ready a stretch ahead of where the body ends, and never further, whatever
// length was announced: a server that announces a gigabyte and sends a little brings into use no
// more than that little and the stretch. What the body has already passed, it wrote itself.
TEST(BufferPreparer, MakesReadyAStretchAheadOfTheBodyAndNoFurther) {
  if (!kernel_prepares_memory()) {
    GTEST_SKIP() << "this kernel does not make memory ready on advice";
  }
  constexpr std::size_t kAhead = BufferPreparer::kPreparedAhead;
  constexpr std::size_t kReserved = 64 * kMiB;
  const struct {
    std::string_view name;
    std::size_t body_end;  // 0: no byte yet
    std::size_t ready_from;
    std::size_t ready_until;
  } cases[] = {
      {"before the first byte", 0, 0, kAhead},
      {"body inside the first stretch", kMiB, 0, kAhead},
      {"body 10 MiB in, the memory before it left to the body", 10 * kMiB, 10 * kMiB,
       10 * kMiB + kAhead},
      {"body near the end of the reservation", kReserved - kMiB, kReserved - kMiB, kReserved},
  };
  for (const auto& c : cases) {
    // One stretch more than the reservation: the preparer must not reach past what it was given.
    FreshMemory memory(kReserved + kAhead);
    ASSERT_NE(memory.data(), nullptr);
    {
      BufferPreparer preparer({memory.data(), kReserved});
      if (c.body_end > 0) {
        preparer.body_reached(c.body_end);
      }
      EXPECT_TRUE(ready_soon(memory, c.ready_from, c.ready_until)) << c.name;
      // Time for a preparer that runs too far to show it.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(memory.resident(c.ready_until, kReserved + kAhead), 0u)
        << c.name << ": nothing ready past the stretch ahead of the body";
    if (c.ready_from > kAhead) {
      EXPECT_EQ(memory.resident(kAhead, c.ready_from), 0u)
          << c.name << ": what the body passed is left to it";
    }
  }
}

// Dropped wherever it stands, with the body far behind the reservation or past all of it, the
// preparer stops its thread and joins it.
TEST(BufferPreparer, DroppedAnywhereLeavesNoThreadBehind) {
  const struct {
    std::string_view name;
    std::size_t body_end;
  } cases[] = {
      {"before the first byte", 0},
      {"body part-way", 5 * kMiB},
      {"body at the end", 16 * kMiB},
  };
  for (const auto& c : cases) {
    FreshMemory memory(16 * kMiB);
    ASSERT_NE(memory.data(), nullptr);
    {
      BufferPreparer preparer({memory.data(), 16 * kMiB});
      if (c.body_end > 0) {
        preparer.body_reached(c.body_end);
      }
    }
    EXPECT_EQ(threads_named_down_to("package-memory", 0), 0u) << c.name;
  }
}

}  // namespace
}  // namespace zarvo::update
