// What the start-up sequence pays for building the application context on a thread with an
// 8 MiB stack, against building the same context on the calling thread: time, and the memory the
// work touches (minor page faults × page size).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/startup.h"
#include "config/app_config.h"
#include "config/build_settings.h"
#include "fresh_process.h"
#include "shell/local_content.h"

namespace {

using namespace zarvo;

shell::AppContext make_context() {
  return shell::AppContext{
      .compiled = config::build_config(config::compiled_settings()),
      .pages = shell::compiled_pages(),
  };
}

long minor_faults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

template <typename Build>
void run(benchmark::State& state, Build build) {
  const long faults_before = minor_faults();
  for (auto _ : state) {
    auto context = build();
    benchmark::DoNotOptimize(context);
  }
  const double faults =
      static_cast<double>(minor_faults() - faults_before) / static_cast<double>(state.iterations());
  state.counters["touched_KiB"] = faults * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024.0;
}

void BM_ContextOnCallingThread(benchmark::State& state) {
  run(state, [] { return make_context(); });
}
BENCHMARK(BM_ContextOnCallingThread);

void BM_ContextOn8MiBThread(benchmark::State& state) {
  run(state, [] { return app::build_context_on_large_stack(&make_context); });
}
BENCHMARK(BM_ContextOn8MiBThread);

// The thread alone: what the large stack costs whatever the context holds.
void BM_Empty8MiBThread(benchmark::State& state) {
  run(state, [] { return app::build_context_on_large_stack([] { return shell::AppContext{}; }); });
}
BENCHMARK(BM_Empty8MiBThread);

struct Cold {
  double micros = 0;
  long touched_kib = 0;
};

// The first build of a fresh process, as at start-up: nothing cached yet, no thread stack kept
// for reuse.
template <typename Build>
Cold cold(Build build) {
  return bench::in_fresh_process<Cold>([&] {
    const long before = minor_faults();
    const auto start = std::chrono::steady_clock::now();
    auto context = build();
    benchmark::DoNotOptimize(context);
    return Cold{
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count(),
        (minor_faults() - before) * ::sysconf(_SC_PAGESIZE) / 1024};
  });
}

void print_cold() {
  constexpr int kRuns = 21;
  std::vector<double> inline_us, thread_us;
  long inline_kib = 0, thread_kib = 0;
  for (int i = 0; i < kRuns; ++i) {
    const Cold a = cold([] { return make_context(); });
    const Cold b = cold([] { return app::build_context_on_large_stack(&make_context); });
    inline_us.push_back(a.micros);
    thread_us.push_back(b.micros);
    inline_kib = a.touched_kib;
    thread_kib = b.touched_kib;
  }
  std::sort(inline_us.begin(), inline_us.end());
  std::sort(thread_us.begin(), thread_us.end());
  const double a = inline_us[kRuns / 2], b = thread_us[kRuns / 2];
  std::printf(
      "context, first build in a fresh process (median of %d): calling thread %.1f us, %ld KiB "
      "touched; 8 MiB thread %.1f us (%.2f×), %ld KiB touched (+%ld KiB)\n",
      kRuns, a, inline_kib, b, b / a, thread_kib, thread_kib - inline_kib);
}

}  // namespace

int main(int argc, char** argv) {
  print_cold();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
