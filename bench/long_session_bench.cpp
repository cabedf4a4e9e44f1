// A viewer leaves a live channel on for a whole match or an evening. The client and a browser in
// app mode play the 720p30 H.264/AAC channel side by side, each on an X server and a stream
// service of its own, for ZARVO_BENCH_LONG_MINUTES (default 60). Side by side rather than one
// after the other, so that both see the same machine for the same hour.
//
// Every minute, per host: processor time of the whole process tree, its PSS and anonymous PSS,
// the frames decoded and dropped, and how much of the stream the engine keeps behind and ahead
// of the playing position. The minutes go to long-session.csv in ZARVO_BENCH_LONG_OUT (default
// the current folder), and bench/plot-long-session draws them; the summary is printed against
// the goals: the client's PSS at the end no more than the browser's and flat over the last half
// hour (under 5 % growth), its processor time in the last ten minutes no more than 1.05× the
// first ten, and no more frames dropped than the browser.
//
// ZARVO_BENCH_LONG_HOSTS picks the hosts, comma-separated (default "mirv,chromium"): "mirv",
// "chromium", or "minimal:OPTION+OPTION" for the minimal WebKitGTK host with its options (an
// option in capitals, NAME=value, goes to its environment), to try an engine setting beside the
// client. "mirv:NAME=value+NAME=value" runs the client with extra environment. The client can be
// run once per run: its service's port is compiled in.
#include <sys/prctl.h>
#include <unistd.h>

#include <time.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "host_launch.h"
#include "live_stream.h"
#include "support/desktop.h"

namespace {

using namespace zarvo::bench;
using namespace std::chrono_literals;

struct Sample {
  int minute = 0;
  double cpu_pct = 0;  // of one core, over the minute
  double pss_mib = 0, anon_mib = 0;
  long frames = 0, dropped = 0;  // over the minute
  double behind = 0, ahead = 0;  // s, at the end of the minute
};

struct Host {
  HostEntry entry;
  std::unique_ptr<StreamService> service;
  std::unique_ptr<HostProcess> process;
  StreamService::Quality last;
  double last_cpu_ms = 0;
  std::vector<Sample> samples;
};

std::vector<std::string> split(std::string_view text, char by) {
  std::vector<std::string> parts;
  while (!text.empty()) {
    const auto end = text.find(by);
    if (end != 0) {
      parts.emplace_back(text.substr(0, end));
    }
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return parts;
}

// The entry a word of ZARVO_BENCH_LONG_HOSTS names, or nullopt for an unknown one.
std::optional<HostEntry> host_entry(const std::string& word, const std::string& url) {
  const auto colon = word.find(':');
  const std::string kind = word.substr(0, colon);
  const auto options =
      colon == std::string::npos ? std::vector<std::string>{} : split(word.substr(colon + 1), '+');
  if (kind == "mirv") {
    return HostEntry{word, {ZARVO_BENCH_MIRV}, Trust::kSystemBundle, options};
  }
  if (kind == "minimal") {
    HostEntry e{word, {ZARVO_BENCH_MINIMAL_HOST, url}, Trust::kSystemBundle, {}};
    for (const auto& option : options) {
      const bool variable = std::isupper(static_cast<unsigned char>(option.front())) != 0;
      (variable ? e.extra_env : e.argv).push_back(option);
    }
    return e;
  }
  if (kind == "chromium") {
    return chromium_app(url, Autoplay::kWithSound);
  }
  std::fprintf(stderr, "unknown host \"%s\"\n", word.c_str());
  return std::nullopt;
}

// Processor time of a fixed piece of work on this thread, ms: random updates over 8 MiB, which
// meet the caches and memory as a decoder's work does. Every host's processor time moves with
// the machine's speed (a neighbour of this virtual machine, the processor's clock); this shows
// that drift apart from the hosts.
double reference_work_ms() {
  static std::vector<std::uint64_t> table(1 << 20);
  timespec t0{}, t1{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
  std::uint64_t x = 88172645463325252ULL;
  for (int round = 0; round < 40; ++round) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      table[(x >> 11) & (table.size() - 1)] += x;
    }
  }
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
  return static_cast<double>(t1.tv_sec - t0.tv_sec) * 1e3 +
         static_cast<double>(t1.tv_nsec - t0.tv_nsec) / 1e6;
}

void take_sample(Host& h, int minute) {
  const auto tree = h.process->tree();
  const double cpu = tree_cpu_ms(tree);
  const TreeMemory m = tree_memory(tree);
  const auto q = h.service->quality();
  h.samples.push_back(Sample{minute, (cpu - h.last_cpu_ms) / 600.0, m.pss_kib / 1024.0,
                             m.pss_anon_kib / 1024.0, q.frames - h.last.frames,
                             q.dropped - h.last.dropped, q.behind, q.ahead});
  h.last_cpu_ms = cpu;
  h.last = q;
}

// The means of the first and the last ten values (of a third of them in a shorter run).
struct Ends {
  double first = 0, last = 0;
};
Ends first_and_last(const std::vector<double>& v) {
  const std::size_t window = std::max<std::size_t>(1, std::min<std::size_t>(10, v.size() / 3));
  Ends e;
  for (std::size_t i = 0; i < window; ++i) {
    e.first += v[i] / static_cast<double>(window);
    e.last += v[v.size() - window + i] / static_cast<double>(window);
  }
  return e;
}

struct Summary {
  double pss_start = 0, pss_half = 0, pss_end = 0;
  double growth_last_half_pct = 0;
  double cpu_first = 0, cpu_last = 0;
  long frames = 0, dropped = 0;
};

Summary summarize(const Host& h, double pss_start) {
  const auto& s = h.samples;
  Summary r;
  r.pss_start = pss_start;
  r.pss_end = s.back().pss_mib;
  r.pss_half = s[s.size() / 2 - 1].pss_mib;  // a run has two minutes at least
  r.growth_last_half_pct = (r.pss_end - r.pss_half) / r.pss_half * 100;
  std::vector<double> cpu;
  for (const auto& m : s) {
    cpu.push_back(m.cpu_pct);
    r.frames += m.frames;
    r.dropped += m.dropped;
  }
  const Ends ends = first_and_last(cpu);
  r.cpu_first = ends.first;
  r.cpu_last = ends.last;
  return r;
}

}  // namespace

int main() {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const int minutes = std::max(2, std::atoi(env_or("ZARVO_BENCH_LONG_MINUTES", "60").c_str()));
  const fs::path out = env_or("ZARVO_BENCH_LONG_OUT", ".");
  const zarvo::testing::TempDir scratch("zarvo-long-bench");
  const fs::path& dir = scratch.path();
  if (!make_live_media(dir / "media")) {
    return 1;
  }
  const fs::path bundle = bundle_with_demo_ca(dir);
  SessionBus bus;

  std::vector<Host> hosts;
  for (const auto& word : split(env_or("ZARVO_BENCH_LONG_HOSTS", "mirv,chromium"), ',')) {
    // The client's service is the one its build names; every other host gets a free port.
    const bool client = word.starts_with("mirv");
    auto service = std::make_unique<StreamService>(dir / "media", client ? ZARVO_BENCH_PORT : 0);
    auto entry = host_entry(word, service->url());
    if (entry) {
      hosts.push_back(Host{std::move(*entry), std::move(service), nullptr, {}, 0, {}});
    }
  }
  if (hosts.empty()) {
    return 1;
  }
  std::printf(
      "live channel 720p30 H.264/AAC through MSE (hls.js), %d min, hosts side by side "
      "after a 12 s warm-up; load before: %s\n",
      minutes, load_average().c_str());
  std::fflush(stdout);

  for (auto& h : hosts) {
    h.process = std::make_unique<HostProcess>(h.entry, bundle, bus);
  }
  for (auto& h : hosts) {
    if (!wait_until([&] { return h.service->quality().t > 1; }, 60s)) {
      std::fprintf(stderr, "%s: the channel did not start playing\n%s\n", h.entry.name.c_str(),
                   h.process->stderr_text().c_str());
      return 1;
    }
  }
  std::this_thread::sleep_for(12s);
  std::vector<double> pss_start;
  for (auto& h : hosts) {
    const auto tree = h.process->tree();
    h.last_cpu_ms = tree_cpu_ms(tree);
    h.last = h.service->quality();
    pss_start.push_back(tree_memory(tree).pss_kib / 1024.0);
  }
  const auto start = Clock::now();
  std::vector<double> reference_ms;
  for (int minute = 1; minute <= minutes; ++minute) {
    std::this_thread::sleep_until(start + std::chrono::minutes(minute));
    const double reference = reference_work_ms();
    reference_ms.push_back(reference);
    std::string line = "minute " + std::to_string(minute) + ": reference " +
                       std::to_string(static_cast<int>(reference)) + " ms";
    for (auto& h : hosts) {
      take_sample(h, minute);
      const auto& s = h.samples.back();
      char b[160];
      std::snprintf(b, sizeof b, " [%s] cpu %.0f%% pss %.0f MiB behind %.0f s dropped %ld",
                    h.entry.name.c_str(), s.cpu_pct, s.pss_mib, s.behind, s.dropped);
      line += b;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
  }

  fs::create_directories(out);
  std::ofstream csv(out / "long-session.csv");
  csv << "host,minute,cpu_pct,pss_mib,anon_mib,frames,dropped,behind_s,ahead_s,reference_ms\n";
  for (const auto& h : hosts) {
    for (const auto& s : h.samples) {
      csv << '"' << h.entry.name << "\"," << s.minute << ',' << s.cpu_pct << ',' << s.pss_mib << ','
          << s.anon_mib << ',' << s.frames << ',' << s.dropped << ',' << s.behind << ',' << s.ahead
          << ',' << reference_ms[static_cast<std::size_t>(s.minute - 1)] << '\n';
    }
  }
  std::printf(
      "| host | PSS start → half → end (MiB) | growth, last half | CPU %% first → last 10 min "
      "(ratio) | frames | dropped | kept behind at the end |\n|---|---|---|---|---|---|---|\n");
  std::vector<Summary> summaries;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    const auto& h = hosts[i];
    const Summary r = summarize(h, pss_start[i]);
    summaries.push_back(r);
    std::printf(
        "| %s | %.0f → %.0f → %.0f | %+.1f %% | %.0f → %.0f (%.2f×) | %ld | %ld | %.0f s |\n",
        h.entry.name.c_str(), r.pss_start, r.pss_half, r.pss_end, r.growth_last_half_pct,
        r.cpu_first, r.cpu_last, r.cpu_last / r.cpu_first, r.frames, r.dropped,
        h.samples.back().behind);
  }
  // The goals, for the client against the browser, when both played.
  const auto index = [&](std::string_view prefix) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      if (hosts[i].entry.name.starts_with(prefix)) {
        return i;
      }
    }
    return std::nullopt;
  };
  const auto mirv = index("mirv"), chromium = index("chromium");
  if (mirv && chromium) {
    const Summary &m = summaries[*mirv], &c = summaries[*chromium];
    const auto verdict = [](bool met) { return met ? "met" : "missed"; };
    std::printf(
        "goals: PSS at the end %.0f ≤ %.0f MiB: %s; growth over the last half %.1f %% < 5 "
        "%%: %s; CPU last/first %.2f ≤ 1.05: %s; dropped %ld ≤ %ld: %s\n",
        m.pss_end, c.pss_end, verdict(m.pss_end <= c.pss_end), m.growth_last_half_pct,
        verdict(m.growth_last_half_pct < 5), m.cpu_last / m.cpu_first,
        verdict(m.cpu_last <= 1.05 * m.cpu_first), m.dropped, c.dropped,
        verdict(m.dropped <= c.dropped));
    // The machine's own drift (a neighbour of this virtual machine, the processor's clock) moves
    // every host's processor time alike; the client's against the browser's beside it does not
    // move with it.
    std::printf(
        "CPU against the browser's beside it: %.2f× in the first ten minutes, %.2f× in "
        "the last ten\n",
        m.cpu_first / c.cpu_first, m.cpu_last / c.cpu_last);
  }
  const Ends machine = first_and_last(reference_ms);
  std::printf(
      "the machine: the reference work took %.0f ms in the first ten minutes, %.0f ms in "
      "the last ten (%.2f×)\n",
      machine.first, machine.last, machine.last / machine.first);
  std::printf("load after: %s; minutes in %s\n", load_average().c_str(),
              fs::absolute(out / "long-session.csv").c_str());
  return 0;
}
