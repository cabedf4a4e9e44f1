// What playing the live channel costs, the client's main work for hours: the 720p30 H.264/AAC
// HLS channel through MSE with hls.js, in the client, in the minimal WebKitGTK host with autoplay
// allowed, and in a browser in app mode, one after another with the same page and stream.
// Per host: processor time of the whole process tree per minute, PSS at the start and the end,
// and the frames the page reports dropped. Each host warms up for 12 s first.
//
// The stream is a loop of ready segments published as a sliding live playlist, so no encoder
// runs beside the player. ZARVO_BENCH_PLAY_SECONDS sets the measured time per host (default
// 300); ZARVO_BENCH_PLAY_HOSTS a comma-separated subset of the host labels' first words;
// ZARVO_BENCH_PLAY_VARIANTS adds rows of the client with other engine settings, as
// "NAME=value NAME=value;NAME=value" (one row per ';'-separated group, always played).
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "host_launch.h"
#include "live_stream.h"
#include "support/desktop.h"
#include "support/tools.h"

namespace {

using namespace zarvo::bench;
using namespace std::chrono_literals;

// Pixels of the screen that differ beyond 8 % between two captures a second apart (the
// picture moves), or -1 when the screen could not be captured.
long screen_changes(const std::string& display, const fs::path& dir) {
  const fs::path a = dir / "screen-a.png", b = dir / "screen-b.png";
  const auto grab = [&](const fs::path& png) {
    return zarvo::testing::run_status(
               {"import", "-display", display, "-window", "root", png.string()}) == 0;
  };
  if (!grab(a)) {
    return -1;
  }
  std::this_thread::sleep_for(1s);
  if (!grab(b)) {
    return -1;
  }
  return zarvo::testing::differing_pixels(a, b);
}

struct Result {
  std::vector<double> cpu_per_minute_pct;  // % of one core, per whole minute
  double pss_start_mib = 0, pss_end_mib = 0, anon_start_mib = 0, anon_end_mib = 0;
  long frames = 0, dropped = 0;
  double media_seconds = 0, seconds = 0;
  long moving_pixels = -1;
};

std::optional<Result> play(StreamService& service, const HostEntry& entry, const fs::path& bundle,
                           const SessionBus& bus, double seconds, const fs::path& scratch) {
  service.reset();
  HostProcess host(entry, bundle, bus);
  if (!wait_until([&] { return service.quality().t > 1; }, 60s)) {
    std::fprintf(stderr, "%s: the channel did not start playing\n%s\n", entry.name.c_str(),
                 host.stderr_text().c_str());
    return std::nullopt;
  }
  std::this_thread::sleep_for(12s);  // warm-up
  Result r;
  const auto q0 = service.quality();
  TreeMemory m = tree_memory(host.tree());
  r.pss_start_mib = m.pss_kib / 1024.0;
  r.anon_start_mib = m.pss_anon_kib / 1024.0;
  const auto start = Clock::now();
  double cpu_before = tree_cpu_ms(host.tree());
  double cpu_first = cpu_before;
  for (int minute = 1; minute * 60.0 <= seconds; ++minute) {
    std::this_thread::sleep_until(start + std::chrono::seconds(60 * minute));
    const double cpu = tree_cpu_ms(host.tree());
    r.cpu_per_minute_pct.push_back((cpu - cpu_before) / 600.0);
    cpu_before = cpu;
  }
  std::this_thread::sleep_until(start +
                                std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (r.cpu_per_minute_pct.empty()) {
    r.cpu_per_minute_pct.push_back((tree_cpu_ms(host.tree()) - cpu_first) / (r.seconds * 10.0));
  }
  m = tree_memory(host.tree());
  r.pss_end_mib = m.pss_kib / 1024.0;
  r.anon_end_mib = m.pss_anon_kib / 1024.0;
  const auto q1 = service.quality();
  r.frames = q1.frames - q0.frames;
  r.dropped = q1.dropped - q0.dropped;
  r.media_seconds = q1.t - q0.t;
  r.moving_pixels = screen_changes(host.display(), scratch);
  return r;
}

}  // namespace

int main() {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const double seconds =
      std::max(10.0, std::atof(env_or("ZARVO_BENCH_PLAY_SECONDS", "300").c_str()));
  const std::string only = env_or("ZARVO_BENCH_PLAY_HOSTS", "");
  const zarvo::testing::TempDir scratch("zarvo-play-bench");
  const fs::path& dir = scratch.path();
  if (!make_live_media(dir / "media")) {
    return 1;
  }
  const fs::path bundle = bundle_with_demo_ca(dir);
  StreamService service(dir / "media", ZARVO_BENCH_PORT);
  SessionBus bus;
  const std::string url = "https://127.0.0.1:" + std::to_string(ZARVO_BENCH_PORT) + "/";

  std::vector<HostEntry> hosts{
      {"mirv", {ZARVO_BENCH_MIRV}, Trust::kSystemBundle, {}},
      {"minimal WebKitGTK host",
       {ZARVO_BENCH_MINIMAL_HOST, url, "autoplay"},
       Trust::kSystemBundle,
       {}},
      {"mirv, compositing forced on (WEBKIT_FORCE_COMPOSITING_MODE=1)",
       {ZARVO_BENCH_MIRV},
       Trust::kSystemBundle,
       {"WEBKIT_FORCE_COMPOSITING_MODE=1"}},
  };
  const std::string variants = env_or("ZARVO_BENCH_PLAY_VARIANTS", "");
  for (std::string_view rest = variants; !rest.empty();) {
    const auto end = rest.find(';');
    const std::string group(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    HostEntry variant{"variant: mirv, " + group, {ZARVO_BENCH_MIRV}, Trust::kSystemBundle, {}};
    std::istringstream words(group);
    for (std::string word; words >> word;) {
      variant.extra_env.push_back(word);
    }
    if (!variant.extra_env.empty()) {
      hosts.push_back(std::move(variant));
    }
  }
  if (auto chromium = chromium_app(url, Autoplay::kWithSound)) {
    hosts.push_back(std::move(*chromium));
  }

  std::printf(
      "live channel 720p30 H.264/AAC through MSE (hls.js), %.0f s per host after a 12 s "
      "warm-up; load before: %s\n",
      seconds, load_average().c_str());
  std::printf(
      "| host | CPU, %% of a core, per minute | PSS start → end (MiB) | anonymous start → "
      "end (MiB) | frames | dropped | media time / wall | pixels changed in 1 s "
      "|\n|---|---|---|---|---|---|---|---|\n");
  int status = 0;
  for (const auto& h : hosts) {
    if (!only.empty() && !h.name.starts_with("variant:") &&
        only.find(h.name.substr(0, h.name.find(' '))) == std::string::npos) {
      continue;
    }
    auto r = play(service, h, bundle, bus, seconds, dir);
    if (!r) {
      status = 1;
      continue;
    }
    std::string cpu;
    for (double c : r->cpu_per_minute_pct) {
      char b[16];
      std::snprintf(b, sizeof b, "%s%.0f", cpu.empty() ? "" : " ", c);
      cpu += b;
    }
    std::printf("| %s | %s | %.1f → %.1f | %.1f → %.1f | %ld | %ld | %.2f | %ld |\n",
                h.name.c_str(), cpu.c_str(), r->pss_start_mib, r->pss_end_mib, r->anon_start_mib,
                r->anon_end_mib, r->frames, r->dropped, r->media_seconds / r->seconds,
                r->moving_pixels);
    std::fflush(stdout);
  }
  std::printf("load after: %s\n", load_average().c_str());
  return status;
}
