// Whole-process launch of the client against the floor of its engine (a minimal WebKitGTK host)
// and against a browser in app mode: launch → first paint, the proportional memory of each
// host's whole process tree 10 s after launch, the start-up path of the two GTK hosts, and the
// stripped size of the client.
//
// Each launch gets a fresh home folder and an X server of its own; the hosts take turns
// (A B C D A B C D …) so a change of load on the machine touches them alike, and the first round
// only warms the caches. ZARVO_BENCH_ROUNDS sets the number of counted rounds (default 5);
// ZARVO_BENCH_HOSTS, host names separated by ";", keeps only those hosts (the floor stays).
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "host_launch.h"

namespace {

using namespace zarvo::bench;
using namespace std::chrono_literals;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Sample {
  double paint_ms = 0;
  double pss_mib = 0;
  double anon_mib = 0;
  double cpu_ms = 0;  // processor time of the tree over its first 10 s
  std::size_t processes = 0;
  std::map<std::string, double> marks_ms;  // start-up marks, from the launch
};

// "zarvo-mark NAME NANOSECONDS" lines of the preloaded start-up trace.
std::map<std::string, double> parse_marks(const std::string& text, Clock::time_point started) {
  std::map<std::string, double> out;
  std::istringstream in(text);
  std::string line;
  const double origin =
      std::chrono::duration<double, std::milli>(started.time_since_epoch()).count();
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag, name;
    long long ns = 0;
    if (words >> tag >> name >> ns && tag == "zarvo-mark" && !out.contains(name)) {
      out[name] = static_cast<double>(ns) / 1e6 - origin;
    }
  }
  return out;
}

std::optional<Sample> launch_once(PageService& service, const HostEntry& entry,
                                  const fs::path& bundle, const SessionBus& bus,
                                  bool sample_memory) {
  service.reset();
  HostProcess host(entry, bundle, bus);
  if (!wait_until([&] { return service.painted().has_value(); }, 90s)) {
    std::cerr << entry.name << ": no first paint within 90 s\n" << host.stderr_text() << "\n";
    return std::nullopt;
  }
  Sample s;
  s.paint_ms = ms_between(host.started(), *service.painted());
  if (sample_memory) {
    std::this_thread::sleep_until(host.started() + 10s);
    const auto tree = host.tree();
    s.processes = tree.size();
    const TreeMemory memory = tree_memory(tree);
    s.cpu_ms = tree_cpu_ms(tree);
    s.pss_mib = static_cast<double>(memory.pss_kib) / 1024.0;
    s.anon_mib = static_cast<double>(memory.pss_anon_kib) / 1024.0;
    if (std::getenv("ZARVO_BENCH_DETAIL") != nullptr) {
      for (pid_t p : tree) {
        std::ifstream comm("/proc/" + std::to_string(p) + "/comm");
        std::string name;
        std::getline(comm, name);
        const TreeMemory m = tree_memory({p});
        std::fprintf(stderr, "    %-24s PSS %7.1f MiB, anonymous %7.1f MiB\n", name.c_str(),
                     static_cast<double>(m.pss_kib) / 1024.0,
                     static_cast<double>(m.pss_anon_kib) / 1024.0);
      }
    }
  } else {
    std::this_thread::sleep_for(300ms);  // lets late marks reach the file
  }
  s.marks_ms = parse_marks(host.stderr_text(), host.started());
  return s;
}

long stripped_size(const fs::path& binary, const fs::path& dir) {
  const fs::path out = dir / "mirv.stripped";
  const std::string cmd = "strip -o '" + out.string() + "' '" + binary.string() + "'";
  if (std::system(cmd.c_str()) != 0) {
    return -1;
  }
  return static_cast<long>(fs::file_size(out));
}

void print_ratio(double value, double floor) {
  std::printf(" (%.2f×)", value / floor);
}

// The libraries the client's updater brings into the process (with what they depend on), loaded
// into the minimal host before its `main`: what the client's launch pays for carrying an HTTPS
// updater, and so the most that loading them only when the update check starts could win.
constexpr const char* kUpdaterLibraries = "libcurl.so.4 libsodium.so.23 libzip.so.4";
constexpr const char* kWithUpdaterLibraries = "minimal + the updater's libraries";

}  // namespace

int main() {
  // Processes that leave their parent (a browser's helpers) are adopted here, so they are
  // counted and ended with their host.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const int rounds = std::max(1, std::atoi(env_or("ZARVO_BENCH_ROUNDS", "5").c_str()));
  const zarvo::testing::TempDir scratch("zarvo-launch-bench");
  const fs::path& dir = scratch.path();
  const fs::path bundle = bundle_with_demo_ca(dir);

  PageService service(ZARVO_BENCH_PORT);
  service.set_page(first_paint_page());
  SessionBus bus;
  const std::string url = service.origin() + "/";

  std::vector<HostEntry> hosts{
      {"minimal WebKitGTK host", {ZARVO_BENCH_MINIMAL_HOST, url}, Trust::kSystemBundle, {}},
      {"mirv", {ZARVO_BENCH_MIRV}, Trust::kSystemBundle, {}},
      {kWithUpdaterLibraries,
       {ZARVO_BENCH_MINIMAL_HOST, url},
       Trust::kSystemBundle,
       {std::string("LD_PRELOAD=") + kUpdaterLibraries}},
  };
  if (auto chromium = chromium_app(url, Autoplay::kBrowserDefault)) {
    hosts.push_back(std::move(*chromium));
  }
  // What engine settings buy below the floor: the minimal host with one setting changed.
  hosts.push_back({"minimal, acceleration off",
                   {ZARVO_BENCH_MINIMAL_HOST, url, "no-acceleration"},
                   Trust::kSystemBundle,
                   {}});
  hosts.push_back({"minimal, viewer cache",
                   {ZARVO_BENCH_MINIMAL_HOST, url, "viewer-cache"},
                   Trust::kSystemBundle,
                   {}});
  // Further hosts to compare, e.g. variants of the minimal host with other engine settings:
  // ZARVO_BENCH_EXTRA_HOSTS="label=/path/to/program arg …;label2=…" (the URL is appended).
  {
    std::istringstream entries(env_or("ZARVO_BENCH_EXTRA_HOSTS", ""));
    std::string entry;
    while (std::getline(entries, entry, ';')) {
      const auto eq = entry.find('=');
      if (eq == std::string::npos) {
        continue;
      }
      HostEntry h{entry.substr(0, eq), {}, Trust::kSystemBundle, {}};
      std::istringstream words(entry.substr(eq + 1));
      for (std::string w; words >> w;) {
        h.argv.push_back(w);
      }
      h.argv.push_back(url);
      hosts.push_back(std::move(h));
    }
  }
  // The development build's own trust path: the certificate error, the check against the
  // compiled-in CA, and the second load.
  hosts.push_back(
      {"mirv, dev CA via TLS-error reload", {ZARVO_BENCH_MIRV}, Trust::kHostHandles, {}});

  if (const std::string only = env_or("ZARVO_BENCH_HOSTS", ""); !only.empty()) {
    std::erase_if(hosts, [&](const HostEntry& h) {
      return &h != &hosts.front() &&
             (";" + only + ";").find(";" + h.name + ";") == std::string::npos;
    });
  }

  const std::string load_before = load_average();
  std::map<std::string, std::vector<Sample>> samples;
  std::map<std::string, int> missed;
  const std::string parts = env_or("ZARVO_BENCH_PARTS", "paint,trace");
  for (int round = 0; round <= rounds && parts.find("paint") != std::string::npos; ++round) {
    for (const auto& h : hosts) {
      auto s = launch_once(service, h, bundle, bus, true);
      if (!s) {
        ++missed[h.name];  // counted and left out: one stuck launch should not void the run
        continue;
      }
      std::fprintf(stderr,
                   "%s %d %-36s paint %7.1f ms  PSS %6.1f MiB (anonymous %6.1f)  CPU %6.0f ms  "
                   "%zu processes\n",
                   round == 0 ? "warm-up" : "round  ", round, h.name.c_str(), s->paint_ms,
                   s->pss_mib, s->anon_mib, s->cpu_ms, s->processes);
      if (round > 0) {
        samples[h.name].push_back(*s);
      }
    }
  }
  const std::string load_after = load_average();

  const auto med = [&](const std::string& name, auto field) {
    std::vector<double> v;
    for (const auto& s : samples[name]) {
      v.push_back(field(s));
    }
    return median(v);
  };
  const auto paint = [](const Sample& s) { return s.paint_ms; };
  const auto pss = [](const Sample& s) { return s.pss_mib; };
  const auto anon = [](const Sample& s) { return s.anon_mib; };
  const auto cpu = [](const Sample& s) { return s.cpu_ms; };
  const auto procs = [](const Sample& s) { return static_cast<double>(s.processes); };
  const auto spread = [&](const std::string& name, auto field) {
    double low = 0;
    double high = 0;
    for (const auto& s : samples[name]) {
      low = low == 0 ? field(s) : std::min(low, field(s));
      high = std::max(high, field(s));
    }
    return std::pair(low, high);
  };
  const std::string floor = hosts[0].name;
  const double floor_paint = med(floor, paint);
  const double floor_pss = med(floor, pss);
  const double floor_anon = med(floor, anon);
  const double floor_cpu = med(floor, cpu);

  if (parts.find("paint") != std::string::npos) {
    std::printf(
        "launch → first paint, and PSS of the process tree 10 s after launch (of it, the "
        "anonymous part); median of %d rounds, ratio to the minimal host (load before %s, "
        "after %s)\n",
        rounds, load_before.c_str(), load_after.c_str());
    for (const auto& h : hosts) {
      const auto [low, high] = spread(h.name, paint);
      std::printf("  %-36s first paint %7.1f ms [%.0f-%.0f]", h.name.c_str(), med(h.name, paint),
                  low, high);
      print_ratio(med(h.name, paint), floor_paint);
      std::printf("  PSS %6.1f MiB", med(h.name, pss));
      print_ratio(med(h.name, pss), floor_pss);
      std::printf("  anonymous %6.1f MiB", med(h.name, anon));
      print_ratio(med(h.name, anon), floor_anon);
      std::printf("  CPU %6.0f ms", med(h.name, cpu));
      print_ratio(med(h.name, cpu), floor_cpu);
      std::printf("  %.0f processes", med(h.name, procs));
      if (missed.contains(h.name)) {
        std::printf("  (%d launches without a first paint left out)", missed[h.name]);
      }
      std::printf("\n");
    }
    const double mirv_paint = med("mirv", paint) / floor_paint;
    const double mirv_pss = med("mirv", pss) / floor_pss;
    std::printf("  [lowest-highest round]; goal first paint <= 1.00×: %s; goal PSS <= 1.00×: %s\n",
                mirv_paint <= 1.00 ? "met" : "MISSED", mirv_pss <= 1.00 ? "met" : "MISSED");

    const long size = stripped_size(ZARVO_BENCH_MIRV_PRODUCT, dir);
    std::printf("stripped mirv: %.2f MB (%ld bytes), goal <= 2 MB: %s\n", size / 1e6, size,
                size > 0 && size <= 2000000 ? "met" : "MISSED");
  }
  if (parts.find("trace") == std::string::npos) {
    return 0;
  }

  // Start-up path: the same binaries with the trace preloaded.
  const std::string trace = "LD_PRELOAD=" ZARVO_BENCH_TRACE_LIB;
  std::vector<HostEntry> traced{
      {"minimal WebKitGTK host", {ZARVO_BENCH_MINIMAL_HOST, url}, Trust::kSystemBundle, {trace}},
      {"mirv", {ZARVO_BENCH_MIRV}, Trust::kSystemBundle, {trace}},
      {kWithUpdaterLibraries,
       {ZARVO_BENCH_MINIMAL_HOST, url},
       Trust::kSystemBundle,
       {trace + " " + kUpdaterLibraries}},
  };
  const std::string trace_load_before = load_average();
  std::map<std::string, std::vector<Sample>> traces;
  for (int round = 0; round <= rounds; ++round) {
    for (const auto& h : traced) {
      auto s = launch_once(service, h, bundle, bus, false);
      if (!s) {
        ++missed[h.name];
        continue;
      }
      s->marks_ms["first-paint"] = s->paint_ms;
      if (round > 0) {
        traces[h.name].push_back(*s);
      }
    }
  }
  std::printf(
      "start-up path, ms from the launch (median of %d rounds; ratio to the minimal "
      "host; load before %s, after %s)\n",
      rounds, trace_load_before.c_str(), load_average().c_str());
  const auto mark = [&](const std::string& host, const std::string& name, const std::string& from) {
    std::vector<double> v;
    for (const auto& s : traces[host]) {
      if (s.marks_ms.contains(name) && (from.empty() || s.marks_ms.contains(from))) {
        v.push_back(s.marks_ms.at(name) - (from.empty() ? 0.0 : s.marks_ms.at(from)));
      }
    }
    return median(v);
  };
  const std::vector<std::pair<std::string, std::string>> steps{
      {"main", ""},           {"gtk-ready", "main"},     {"window-shown", "main"},
      {"navigation", "main"}, {"window-mapped", "main"}, {"first-paint", "main"},
  };
  // The steps in between, where the host takes them.
  const std::vector<std::pair<std::string, std::string>> detail{
      {"gtk_window_new", "main"},
      {"webkit_web_context_new_with_website_data_manager", "main"},
      {"webkit_cookie_manager_set_persistent_storage", "main"},
      {"webkit_user_content_manager_new", "main"},
      {"webkit_settings_new", "main"},
      {"gtk_widget_show_all", "main"},
  };
  for (const auto& [name, from] : steps) {
    const std::string label = (from.empty() ? "launch" : from) + " → " + name;
    const double m = mark("mirv", name, from);
    const double f = mark(floor, name, from);
    const double u = mark(kWithUpdaterLibraries, name, from);
    std::printf("  %-26s mirv %7.1f ms  minimal %7.1f ms", label.c_str(), m, f);
    print_ratio(m, f);
    std::printf("  minimal + updater libraries %7.1f ms", u);
    print_ratio(u, f);
    std::printf("\n");
  }
  if (std::getenv("ZARVO_BENCH_DETAIL") != nullptr) {
    for (const auto& [name, from] : detail) {
      std::printf("  main → %-48s mirv %7.1f ms  minimal %7.1f ms\n", name.c_str(),
                  mark("mirv", name, from), mark(floor, name, from));
    }
  }
  return 0;
}
