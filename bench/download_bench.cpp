// Download + verification of a 256 MiB package from a loopback HTTPS server, against `curl -o
// /dev/null` on the same URL and against that plus `minisign -V` on the same file, in rounds
// taken in turn; the same over a link held to 1 Gbit/s by the server, against curl alone; the
// peak memory of the process that downloads over what it held before, against the goal of the
// package + 30 MiB; and the processor time of each side, which shows what the transfer is bound
// by on a machine whose server shares the processors with the client.
//
// curl trusts what the client trusts: the system's authorities (libcurl's own default bundle)
// and the test CA, in one file. Given the test CA alone, it would skip reading the system's
// bundle, which the client must read for every connection (about 12 ms here).
#include <curl/curl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fresh_process.h"
#include "support/files.h"
#include "support/https_server.h"
#include "support/processes.h"
#include "support/tls.h"
#include "support/tools.h"
#include "update/package/download.h"
#include "update/package/minisign.h"
#include "update/package/package_memory.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPackageSize = 256u * 1024 * 1024;
constexpr int kDefaultRounds = 5;
// 1 Gbit/s, in bytes per second.
constexpr double kLinkBytesPerSecond = 125'000'000;

using zarvo::testing::read_file;
using zarvo::testing::resident_kib;

// User and system time together, with microseconds as a fraction: 1 s and 500,000 µs are 1.5.
double cpu_seconds(const rusage& usage) {
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// RUSAGE_SELF covers all threads of this process but not its children, so it includes the serving
// threads and leaves out the forked clients.
double own_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return cpu_seconds(usage);
}

struct ChildResult {
  double seconds = 0;
  double transfer_seconds = 0;
  double cpu_seconds = 0;
  long base_kib = 0;  // resident before the download
  long peak_kib = 0;
  std::size_t chunks = 0;
  int ok = 0;
};

// A program run to its end: wall time and processor time.
struct TimedRun {
  double seconds = 0;
  double cpu_seconds = 0;
  bool ok = false;
};

// Forks, runs the command through sh, and reads the processor time of exactly that child from
// wait4. The added exec makes the shell turn into the program, so no second process stands between
// the two. A command that cannot be started ends with a non-zero status and gives ok = false.
TimedRun timed_run(const std::string& command) {
  const auto start = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  return {std::chrono::duration<double>(Clock::now() - start).count(), cpu_seconds(usage),
          WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// Downloads and verifies in a fresh child process, so its peak memory is the download's own.
ChildResult measure_download(const zarvo::update::PendingUpdate& update) {
  return zarvo::bench::in_fresh_process<ChildResult>([&] {
    ChildResult r;
    r.base_kib = static_cast<long>(resident_kib(getpid()));
    const auto start = Clock::now();
    Clock::time_point finished;
    auto bytes = zarvo::update::download(
        update, [&](std::size_t, std::optional<std::uint64_t>) { ++r.chunks; },
        [&] { finished = Clock::now(); });
    r.transfer_seconds = std::chrono::duration<double>(finished - start).count();
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.ok = bytes.has_value() && bytes->size() == kPackageSize;
    if (!bytes)
      std::cerr << "download failed: " << bytes.error().message() << "\n";
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    r.peak_kib = usage.ru_maxrss;
    r.cpu_seconds = cpu_seconds(usage);
    return r;
  });
}

// What holding and proving the package costs apart from the transfer, each in a fresh process as
// the download has it: making 256 MiB of fresh memory ready for writing (the same advice the
// download gives), and the verification of the package once it is in memory.
struct Floor {
  double fresh_memory_seconds = 0;
  // Set to -1 when the verification fails, which main takes as a reason to stop.
  double verify_seconds = 0;
};

Floor measure_floor(const zarvo::update::PendingUpdate& update, const fs::path& package) {
  return zarvo::bench::in_fresh_process<Floor>([&] {
    Floor f;
    std::vector<std::byte> buffer;
    // Reserves without resizing: a resize would write zeros to every page and so pay for the fresh
    // memory before the clock starts.
    buffer.reserve(kPackageSize);
    auto start = Clock::now();
    zarvo::update::advise_package_buffer({buffer.data(), buffer.capacity()});
    zarvo::update::prepare_package_stretch({buffer.data(), buffer.capacity()});
    f.fresh_memory_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Makes the reserved bytes part of the vector before the file is read into it. This and the
    // read fall between the two timed stretches, so neither figure includes them.
    buffer.resize(kPackageSize);
    std::ifstream(package, std::ios::binary)
        .read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(kPackageSize));
    start = Clock::now();
    const bool ok =
        zarvo::update::verify_package(buffer, update.signature, update.pubkey).has_value();
    f.verify_seconds = ok ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
    return f;
  });
}

std::string load_average() {
  std::string text = read_file("/proc/loadavg");
  // Cuts the text at the third space: "0.10 0.20 0.30 1/234 567" gives "0.10 0.20 0.30". With
  // fewer spaces the whole text is returned.
  for (int field = 0, i = 0; i < static_cast<int>(text.size()); ++i) {
    if (text[i] == ' ' && ++field == 3) {
      return text.substr(0, i);
    }
  }
  return text;
}

// libcurl's default bundle of the system's authorities, as the client reads it.
std::string system_ca_bundle() {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
  const char* path = nullptr;
  if (!easy || curl_easy_getinfo(easy.get(), CURLINFO_CAINFO, &path) != CURLE_OK ||
      path == nullptr) {
    return {};
  }
  return path;
}

// Sorts its own copy, so the caller's order is kept. It needs at least one value; with an even
// count it takes the upper of the two middle ones, so 1, 2, 3, 4 give 3.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// "median s (min–max)"
std::string figure(const std::vector<double>& v) {
  // Needs a non-empty vector, since the smallest and largest elements are dereferenced; main fills
  // each vector once per round and runs at least one round.
  char text[96];
  std::snprintf(text, sizeof text, "%.3f s (%.3f-%.3f)", median(v),
                *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
  return text;
}

}  // namespace

int main() {
  const std::string tls = zarvo::testing::demo_tls_dir().string();
  const zarvo::testing::TempDir scratch("zarvo-download-bench");
  const fs::path& dir = scratch.path();
  const fs::path package = dir / "package.bin";
  {
    std::ofstream out(package, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < kPackageSize / block.size(); ++i) {
      for (std::size_t j = 0; j < block.size(); j += 64)
        block[j] = static_cast<char>(i + j);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  const auto key = zarvo::testing::make_signing_key(dir, "k");
  const std::string signature =
      zarvo::testing::sign_file(key, package, zarvo::testing::SignatureForm::kPrehashed);

  const std::string system_bundle = system_ca_bundle();
  if (system_bundle.empty()) {
    std::cerr << "libcurl names no default bundle of authorities\n";
    return 1;
  }
  const fs::path bundle = dir / "trusted.pem";
  zarvo::testing::write_file(bundle, read_file(system_bundle) + read_file(tls + "/ca.pem"));

  zarvo::testing::TestServer server(zarvo::testing::Transport::kDemoCertificate);
  // Unlimited: pieces of 1 MiB as fast as the connection takes them. Held to 1 Gbit/s: pieces of
  // 64 KiB, each sent when the link would have carried everything before it.
  const auto serve = [&](std::optional<double> bytes_per_second) {
    return [&, bytes_per_second](const httplib::Request&, httplib::Response& res) {
      auto file = std::make_shared<std::ifstream>(package, std::ios::binary);
      const auto start = Clock::now();
      const std::size_t piece = bytes_per_second ? 64 * 1024 : 1 << 20;
      res.set_content_provider(
          kPackageSize, "application/octet-stream",
          [file, start, piece, bytes_per_second](std::size_t offset, std::size_t length,
                                                 httplib::DataSink& sink) {
            if (bytes_per_second) {
              std::this_thread::sleep_until(
                  start + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(offset / *bytes_per_second)));
            }
            std::vector<char> buf(std::min(length, piece));
            file->seekg(static_cast<std::streamoff>(offset));
            file->read(buf.data(), static_cast<std::streamsize>(buf.size()));
            sink.write(buf.data(), static_cast<std::size_t>(file->gcount()));
            return true;
          });
    };
  };
  // Without it, the last short segment of a paced piece may wait for the receiver's delayed
  // acknowledgement (40 ms), at random, for curl and ours alike.
  server.routes().set_tcp_nodelay(true);
  server.routes().Get("/package.bin", serve(std::nullopt));
  server.routes().Get("/package-1gbit.bin", serve(kLinkBytesPerSecond));
  server.start();
  const std::string url = server.url("/package.bin");
  const std::string slow_url = server.url("/package-1gbit.bin");

  const zarvo::update::PendingUpdate update{
      .version = "1.15.0",
      .current_version = "1.14.0",
      .date = std::nullopt,
      .notes = std::nullopt,
      .download_url = *zarvo::config::Url::parse(url),
      .signature = zarvo::testing::base64_of(signature),
      .product_name = "ZARVO TV",
      .http_options = {.extra_ca_pem = read_file(tls + "/ca.pem")},
      .pubkey = key.public_key,
      .installer_args = {},
      .program_arguments = {},
      .pre_exit_hook = {},
      .exit_abandoned_hook = {},
      .package_rules = {},
  };

  const char* rounds_text = std::getenv("ZARVO_BENCH_ROUNDS");
  const int rounds = rounds_text != nullptr ? std::max(1, std::atoi(rounds_text)) : kDefaultRounds;
  const std::string load_before = load_average();
  zarvo::update::PendingUpdate slow_update = update;
  slow_update.download_url = *zarvo::config::Url::parse(slow_url);
  const auto curl_command = [&](const std::string& from) {
    return "curl -sS --http1.1 --cacert '" + bundle.string() + "' -o /dev/null '" + from + "'";
  };
  const std::string minisign_command = "minisign -V -q -p '" + key.public_key_file.string() +
                                       "' -m '" + package.string() + "' -x '" + package.string() +
                                       ".minisig'";
  // Each side's processor time, the server's (this process, serving) taken apart from the
  // client's.
  std::vector<double> ours, transfer, curl, curl_and_minisign, ours_slow, curl_slow;
  std::vector<double> ours_cpu, ours_server_cpu, curl_cpu, curl_server_cpu, minisign_cpu;
  std::vector<double> fresh_memory, verify_in_memory;
  long peak_kib = 0;
  long peak_over_base_kib = 0;
  std::size_t chunks = 0;
  for (int round = 0; round < rounds; ++round) {
    double server_before = own_cpu_seconds();
    const ChildResult r = measure_download(update);
    ours_server_cpu.push_back(own_cpu_seconds() - server_before);
    if (!r.ok)
      return 1;
    ours.push_back(r.seconds);
    transfer.push_back(r.transfer_seconds);
    ours_cpu.push_back(r.cpu_seconds);
    peak_kib = std::max(peak_kib, r.peak_kib);
    peak_over_base_kib = std::max(peak_over_base_kib, r.peak_kib - r.base_kib);
    chunks = r.chunks;

    server_before = own_cpu_seconds();
    const TimedRun c = timed_run(curl_command(url));
    curl_server_cpu.push_back(own_cpu_seconds() - server_before);
    const TimedRun m = timed_run(minisign_command);
    if (!c.ok || !m.ok)
      return 1;
    curl.push_back(c.seconds);
    curl_cpu.push_back(c.cpu_seconds);
    curl_and_minisign.push_back(c.seconds + m.seconds);
    minisign_cpu.push_back(m.cpu_seconds);

    const Floor f = measure_floor(update, package);
    if (f.verify_seconds < 0)
      return 1;
    fresh_memory.push_back(f.fresh_memory_seconds);
    verify_in_memory.push_back(f.verify_seconds);
  }
  // Over the slower link, in rounds of their own after the others: each takes 2 s, and memory
  // freed that long before may come back slower (see docs/performance.md), which would change
  // what the rounds above measure. Who goes first changes from round to round.
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn + round) % 2 == 0) {
        const ChildResult slow = measure_download(slow_update);
        if (!slow.ok)
          return 1;
        ours_slow.push_back(slow.seconds);
      } else {
        const TimedRun slow = timed_run(curl_command(slow_url));
        if (!slow.ok)
          return 1;
        curl_slow.push_back(slow.seconds);
      }
    }
  }

  const double package_mib = kPackageSize / 1048576.0;
  const double peak_mib = peak_kib / 1024.0;
  const double peak_over_base_mib = peak_over_base_kib / 1024.0;
  const double goal_mib = package_mib + 30;
  std::printf("load average %s before, %s after; %d rounds taken in turn, median (min-max)\n",
              load_before.c_str(), load_average().c_str(), rounds);
  std::printf("curl -o /dev/null, 256 MiB: %s\n", figure(curl).c_str());
  std::printf("curl, then minisign -V: %s\n", figure(curl_and_minisign).c_str());
  std::printf("ours, transfer into memory: %s, ratio %.2f to curl\n", figure(transfer).c_str(),
              median(transfer) / median(curl));
  std::printf(
      "ours, download+verify: %s, ratio %.2f to curl alone (goal <= 1.10), %.2f to curl + "
      "minisign -V (goal <= 1.00)\n",
      figure(ours).c_str(), median(ours) / median(curl), median(ours) / median(curl_and_minisign));
  std::printf(
      "held to 1 Gbit/s by the server: curl -o /dev/null %s; ours, download+verify %s, ratio "
      "%.3f to curl alone (goal <= 1.02)\n",
      figure(curl_slow).c_str(), figure(ours_slow).c_str(), median(ours_slow) / median(curl_slow));
  std::printf(
      "processor time, median: ours %.3f s, its server %.3f s; curl %.3f s, its server %.3f s; "
      "minisign -V %.3f s; ours took %zu chunks of %.1f KiB on average\n",
      median(ours_cpu), median(ours_server_cpu), median(curl_cpu), median(curl_server_cpu),
      median(minisign_cpu), chunks, chunks ? kPackageSize / 1024.0 / chunks : 0.0);
  std::printf(
      "apart from the transfer, in a fresh process: 256 MiB of fresh memory made ready %s, "
      "verification of the package in memory %s\n",
      figure(fresh_memory).c_str(), figure(verify_in_memory).c_str());
  std::printf(
      "peak RSS of download+verify: %.1f MiB, %.1f MiB over the process before it, for a %.0f MiB "
      "package, goal <= %.1f MiB over it: %s\n",
      peak_mib, peak_over_base_mib, package_mib, goal_mib,
      peak_over_base_mib <= goal_mib ? "met" : "MISSED");
  // Fresh memory that the machine is slow to give shows in ours' processor time: the round's
  // figures side by side tell such rounds from the others.
  std::printf("each round, ours (its processor time) / curl:");
  for (std::size_t i = 0; i < ours.size(); ++i) {
    std::printf(" %.3f (%.3f) / %.3f;", ours[i], ours_cpu[i], curl[i]);
  }
  std::printf("\n");
  return 0;
}
