// The page bridge in the real client: round-trip time of a call that the grant table refuses
// (page → native → page), its median and 99th percentile over 10,000 calls one after another, and
// the calls per second, one after another and with all 10,000 in flight. The floor is the
// engine's own message round trip: the minimal host echoing a message posted to its handler.
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>

#include <nlohmann/json.hpp>

#include "host_launch.h"

namespace {

using namespace zarvo::bench;
using namespace std::chrono_literals;

// The page looks for window.__zarvoBridge to choose its call: with the bridge, a refused invoke
// becomes its error text; without it, the echo handler's reply is used. Either way a call ends in
// a string that the native side can compare. One call fetches that answer and 500 more warm up the
// path before anything is timed. All times are in milliseconds and return as one JSON body posted
// to /result, or as {error} when run() throws.
constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>ZARVO TV</title></head><body>bridge
<script>
const kCalls = 10000;
const bridge = window.__zarvoBridge;
const call = bridge
  ? () => bridge.invoke('plugin:opener|open_url', {url: 'https://example.com/'})
        .then(() => 'allowed', (e) => String(e))
  : () => window.webkit.messageHandlers.echo.postMessage('plugin:opener|open_url');
function resolution() {
  let best = Infinity;
  for (let i = 0; i < 200; ++i) {
    const a = performance.now();
    let b;
    do { b = performance.now(); } while (b === a);
    best = Math.min(best, b - a);
  }
  return best;
}
async function run() {
  const answer = await call();
  for (let i = 0; i < 500; ++i) await call();
  const times = new Array(kCalls);
  const start = performance.now();
  for (let i = 0; i < kCalls; ++i) {
    const t = performance.now();
    await call();
    times[i] = performance.now() - t;
  }
  const sequential = performance.now() - start;
  const burstStart = performance.now();
  await Promise.all(Array.from({length: kCalls}, call));
  const burst = performance.now() - burstStart;
  return {answer, times, sequential, burst, resolution: resolution(),
          isolated: self.crossOriginIsolated === true};
}
addEventListener('load', () => setTimeout(() => run()
    .catch((e) => ({error: String(e)}))
    .then((r) => fetch('/result', {method: 'POST', body: JSON.stringify(r)})), 300));
</script></body></html>
)";

// Figures of one launch, already converted from the page's milliseconds. All fields are doubles so
// that main can pick one through a pointer to member.
struct Run {
  double median_us = 0;
  double p99_us = 0;
  double sequential_per_s = 0;
  double burst_per_s = 0;
  double resolution_us = 0;
};

// Launches one host, waits for the page to post, and converts the post. The result is empty on a
// timeout or when the answer differs from the expected text, so a call that was allowed or failed
// for another reason is not counted as a refusal.
std::optional<Run> run_once(PageService& service, const HostEntry& entry, const fs::path& bundle,
                            const SessionBus& bus, const std::string& expected_answer) {
  // Must come before the launch: a result left from the previous host would end the wait below at
  // once.
  service.reset();
  HostProcess host(entry, bundle, bus);
  if (!wait_until([&] { return service.result().has_value(); }, 300s)) {
    std::cerr << entry.name << ": no result within 300 s\n" << host.stderr_text() << "\n";
    return std::nullopt;
  }
  // With exceptions turned off, malformed JSON gives a discarded value, which is not an object and
  // so takes the error branch below.
  const auto r = nlohmann::json::parse(*service.result(), nullptr, false);
  if (!r.is_object() || r.contains("error") || r.value("answer", "") != expected_answer) {
    std::cerr << entry.name << ": unexpected result: " << service.result()->substr(0, 300) << "\n";
    return std::nullopt;
  }
  std::vector<double> times;
  for (const auto& t : r["times"]) {
    // Milliseconds to microseconds: 0.25 becomes 250.
    times.push_back(t.get<double>() * 1000.0);
  }
  const double calls = static_cast<double>(times.size());
  // Rates divide by seconds: 10,000 calls in 2,500 ms are 10,000 / 2.5 = 4,000 calls/s.
  return Run{
      .median_us = median(times),
      .p99_us = percentile(times, 0.99),
      .sequential_per_s = calls / (r["sequential"].get<double>() / 1000.0),
      .burst_per_s = calls / (r["burst"].get<double>() / 1000.0),
      .resolution_us = r["resolution"].get<double>() * 1000.0,
  };
}

}  // namespace

// As a subreaper this process adopts the orphaned descendants of a host, which is where
// HostProcess::tree() looks for them.
int main() {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const char* rounds_env = std::getenv("ZARVO_BENCH_ROUNDS");
  // atoi gives 0 for text that is not a number; the lower bound of 1 keeps at least one launch
  // behind each median.
  const int rounds = std::max(1, rounds_env != nullptr ? std::atoi(rounds_env) : 3);
  const zarvo::testing::TempDir scratch("zarvo-bridge-bench");
  const fs::path& dir = scratch.path();
  const fs::path bundle = bundle_with_demo_ca(dir);
  PageService service(ZARVO_BENCH_PORT);
  // An isolated page gets a finer performance.now(), which matters when a single call is timed.
  service.set_page(kPage, PageService::Isolation::kCrossOriginIsolated);
  SessionBus bus;
  const std::string url = service.origin() + "/";

  struct Host {
    HostEntry entry;
    std::string answer;
  };
  // The order matters: entry 0 is the floor that every ratio divides by, and entry 1 supplies the
  // timer resolution in the heading.
  const std::vector<Host> hosts{
      {{"engine echo (minimal host)",
        {ZARVO_BENCH_MINIMAL_HOST, url, "echo"},
        Trust::kSystemBundle,
        {}},
       "plugin:opener|open_url"},
      {{"mirv refused invoke", {ZARVO_BENCH_MIRV}, Trust::kSystemBundle, {}},
       "Command plugin:opener|open_url not allowed by ACL"},
  };
  const std::string load_before = load_average();
  std::map<std::string, std::vector<Run>> runs;
  for (int round = 0; round < rounds; ++round) {
    // Hosts take turns within a round, so a slow drift in machine load touches both and not just
    // the one that ran later.
    for (const auto& h : hosts) {
      auto r = run_once(service, h.entry, bundle, bus, h.answer);
      if (!r) {
        return 1;
      }
      std::fprintf(stderr,
                   "round %d %-28s median %.1f us p99 %.1f us, %.0f calls/s (timer %.1f us)\n",
                   round, h.entry.name.c_str(), r->median_us, r->p99_us, r->sequential_per_s,
                   r->resolution_us);
      runs[h.entry.name].push_back(*r);
    }
  }
  // Median of one field over a host's launches: 80, 95 and 90 give 90.
  const auto med = [&](const std::string& name, double Run::*field) {
    std::vector<double> v;
    for (const auto& r : runs[name]) {
      v.push_back(r.*field);
    }
    return median(v);
  };
  std::printf(
      "bridge round trip over 10,000 calls, median of %d launches (load before %s, after "
      "%s; page timer resolution %.1f us)\n",
      rounds, load_before.c_str(), load_average().c_str(),
      med(hosts[1].entry.name, &Run::resolution_us));
  const std::string floor = hosts[0].entry.name;
  for (const auto& h : hosts) {
    const std::string& n = h.entry.name;
    // Read the ratios by kind: above 1 means slower for the two times but faster for the two
    // rates.
    std::printf(
        "  %-28s median %6.1f us (%.2f×)  p99 %6.1f us (%.2f×)  %7.0f calls/s one by one "
        "(%.2f×)  %7.0f calls/s 10,000 in flight (%.2f×)\n",
        n.c_str(), med(n, &Run::median_us), med(n, &Run::median_us) / med(floor, &Run::median_us),
        med(n, &Run::p99_us), med(n, &Run::p99_us) / med(floor, &Run::p99_us),
        med(n, &Run::sequential_per_s),
        med(n, &Run::sequential_per_s) / med(floor, &Run::sequential_per_s),
        med(n, &Run::burst_per_s), med(n, &Run::burst_per_s) / med(floor, &Run::burst_per_s));
  }
  return 0;
}
