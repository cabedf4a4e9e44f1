// A page that floods the bridge with 100,000 calls at once, in the real web view: how long the
// main loop is kept from its other work, how long the flood takes, and where memory goes. The
// main loop's responsiveness is measured by a heartbeat timer every 5 ms; the longest gap between
// two beats is the longest time the loop was blocked.

#include <gtk/gtk.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "page_host.h"
#include "support/processes.h"

namespace {

using Clock = std::chrono::steady_clock;
using zarvo::access::testing::PageHost;
using zarvo::access::testing::remote_origin;
using zarvo::access::testing::run_for;
using zarvo::access::testing::web_process_kib;
using zarvo::testing::resident_kib;

constexpr int kCalls = 100'000;
constexpr guint kBeatMs = 5;

// Collects the gaps between runs of a GLib timer. The timer callback and the calls to start and
// stop both happen on the thread that iterates the main context, so the fields need no lock.
struct Heartbeat {
  bool on = false;
  Clock::time_point last;
  std::vector<double> gaps_ms;

  static gboolean beat(gpointer self) {
    auto* h = static_cast<Heartbeat*>(self);
    const auto now = Clock::now();
    // A gap includes the timer's own interval: an idle loop gives gaps of about 5 ms, and a loop
    // held for 40 ms gives one of at least 40.
    if (h->on) {
      h->gaps_ms.push_back(std::chrono::duration<double, std::milli>(now - h->last).count());
    }
    h->last = now;
    return G_SOURCE_CONTINUE;
  }
  void start() {
    gaps_ms.clear();
    // The first gap of a round is counted from here, not from the last beat before the round,
    // which would add idle time to it.
    last = Clock::now();
    on = true;
  }
  void stop() { on = false; }
  double percentile(double p) const {
    if (gaps_ms.empty()) {
      return 0;
    }
    // Sorts a copy, so gaps_ms stays in order of arrival. With 150 gaps, p = 0.99 gives index 148
    // (148.5 cut down); p = 1.0 gives 150, which the clamp brings back to 149, the longest gap.
    std::vector<double> sorted = gaps_ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * sorted.size()))];
  }
};

void report_memory(const char* when) {
  std::printf("  %-28s ui rss %7zu KiB, web rss %7zu KiB\n", when, resident_kib(getpid()),
              web_process_kib());
}

}  // namespace

int main(int argc, char** argv) {
  zarvo::base::set_thread_name("main");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "bridge_flood: no display (run it under Xvfb)\n");
    return 2;
  }
  PageHost host;
  host.set_recording(false);
  if (!host.load(remote_origin() + "/page")) {
    std::fprintf(stderr, "bridge_flood: the test page did not load\n");
    return 1;
  }
  Heartbeat heartbeat;
  // The timer stays installed until the program ends and holds a plain pointer, so heartbeat has
  // to live as long as the main loop may run. Between rounds it still beats, but records nothing.
  g_timeout_add(kBeatMs, &Heartbeat::beat, &heartbeat);

  // The page posts the whole batch before it awaits anything, so the second figure is the cost of
  // posting alone. allSettled waits for rejected promises too, where Promise.all would stop at the
  // first. A rejection counts as refused only with exactly this reason, so another error lowers
  // the first figure.
  const std::string flood = R"(
    const t0 = performance.now();
    const calls = [];
    for (let i = 0; i < )" + std::to_string(kCalls) +
                            R"(; i++) {
      calls.push(window.__zarvoBridge.invoke('plugin:opener|open_url', {url: 'https://example.com/' + i}));
    }
    const sent = performance.now() - t0;
    const results = await Promise.allSettled(calls);
    const refused = results.filter(r => r.status === 'rejected' &&
        r.reason === 'Command plugin:opener|open_url not allowed by ACL').length;
    return refused + ' ' + Math.round(sent) + ' ' + Math.round(performance.now() - t0);)";

  std::printf("bridge flood: %d calls from one page, heartbeat every %u ms\n", kCalls, kBeatMs);
  run_for(1000);
  report_memory("before:");
  for (int round = 1; round <= 3; ++round) {
    heartbeat.start();
    const auto start = Clock::now();
    const std::string out = host.call(flood, 600'000);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    heartbeat.stop();
    std::istringstream fields(out);
    std::string refused, sent_ms, page_ms;
    fields >> refused >> sent_ms >> page_ms;
    std::printf(
        "  round %d: %s of %d refused, %.0f ms in all (page: posted in %s ms, settled in %s ms); "
        "main loop: longest gap %.1f ms, 99th percentile %.1f ms, %zu beats\n",
        round, refused.c_str(), kCalls, ms, sent_ms.c_str(), page_ms.c_str(),
        heartbeat.percentile(1.0), heartbeat.percentile(0.99), heartbeat.gaps_ms.size());
    report_memory("right after:");
    // Let the page drop its promises and the engine collect them.
    host.call("await new Promise(r => setTimeout(r, 2000)); return '';", 10'000);
    // Hands freed heap pages of this process back to the kernel, so that the next figure shows
    // memory still in use rather than kept by the allocator. The web process is not affected by
    // it.
    malloc_trim(0);
    report_memory("after 2 s idle:");
  }
  std::printf("  open_url reached: %d times\n", host.open_url_calls());
  // The exit status depends on this alone: a single call that got through to open_url makes the
  // run fail.
  return host.open_url_calls() == 0 ? 0 : 1;
}
