/*
 * Checks how the program dies on a fatal error: a report naming the thread, the source position
 * and the message, then an abort with no stack unwinding. The death tests run fatal() in a child
 * process, so the runner survives.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/fatal.h"

namespace zarvo::base {
namespace {

TEST(FatalDeathTest, ReportsThreadPositionAndMessageThenAborts) {
  EXPECT_DEATH(
      {
        set_thread_name("context-builder");
        fatal("ZARVO TV 를 시작하지 못했습니다: broken");
      },
      "thread 'context-builder' failed at .*fatal_test.cpp:[0-9]+:[0-9]+:\n"
      "ZARVO TV 를 시작하지 못했습니다: broken");
}

TEST(FatalDeathTest, EndsAbnormallyWithoutUnwinding) {
  // A destructor that would print if the stack were unwound.
  struct Noisy {
    ~Noisy() { std::fputs("unwound", stderr); }
  };
  // The closing $ ties the match to the end of stderr, so "unwound" printed after the message
  // would fail it.
  EXPECT_EXIT(
      {
        Noisy n;
        fatal("stop");
      },
      testing::KilledBySignal(SIGABRT), "stop\n$");
}

TEST(Fatal, ReportNamesAnUnnamedThread) {
  std::string name;
  // The join comes first so that name is written before it is read.
  std::thread([&] { name = thread_name(); }).join();
  EXPECT_EQ(name, "<unnamed>");
  const auto where = std::source_location::current();
  EXPECT_EQ(fatal_report("main", "m", where),
            std::string("thread 'main' failed at ") + where.file_name() + ":" +
                std::to_string(where.line()) + ":" + std::to_string(where.column()) + ":\nm\n");
}

}  // namespace
}  // namespace zarvo::base
