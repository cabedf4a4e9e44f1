// Download + verification of a 256 MiB package from a loopback HTTPS server: time against
// `curl -o /dev/null` on the same URL in the same run, and the peak memory of the process that
// downloads, against the goal of 1.15 × the package + 30 MiB.
#include <httplib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "update/download.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPackageSize = 256u * 1024 * 1024;
constexpr int kRounds = 3;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int shell(const std::string& command) {
  return std::system(command.c_str());
}

std::string base64_file(const fs::path& p) {
  std::string out;
  FILE* f = ::popen(("base64 -w0 '" + p.string() + "'").c_str(), "r");
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, f))
    out.append(buf, n);
  ::pclose(f);
  return out;
}

struct ChildResult {
  double seconds = 0;
  long peak_kib = 0;
  int ok = 0;
};

// Downloads and verifies in a fresh child process, so its peak memory is the download's own.
ChildResult measure_download(const zarvo::update::PendingUpdate& update) {
  int fds[2];
  if (::pipe(fds) != 0)
    return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    ChildResult r;
    const auto start = Clock::now();
    Clock::time_point finished;
    auto bytes = zarvo::update::download(update, nullptr, [&] { finished = Clock::now(); });
    std::fprintf(stderr, "transfer %.3f s, verify %.3f s\n",
                 std::chrono::duration<double>(finished - start).count(),
                 std::chrono::duration<double>(Clock::now() - finished).count());
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.ok = bytes.has_value() && bytes->size() == kPackageSize;
    if (!bytes)
      std::cerr << "download failed: " << bytes.error().message() << "\n";
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    r.peak_kib = usage.ru_maxrss;
    [[maybe_unused]] auto n = ::write(fds[1], &r, sizeof r);
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildResult r;
  [[maybe_unused]] auto n = ::read(fds[0], &r, sizeof r);
  ::close(fds[0]);
  ::waitpid(child, nullptr, 0);
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const std::string tls = ZARVO_BENCH_TLS_DIR;
  const fs::path dir =
      fs::temp_directory_path() / ("zarvo-download-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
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
  if (shell("minisign -G -W -f -p '" + (dir / "k.pub").string() + "' -s '" +
            (dir / "k.key").string() + "' >/dev/null 2>&1") != 0 ||
      shell("minisign -S -s '" + (dir / "k.key").string() + "' -m '" + package.string() + "' -x '" +
            (dir / "package.sig").string() + "' >/dev/null 2>&1") != 0) {
    std::cerr << "minisign failed\n";
    return 1;
  }

  httplib::SSLServer server((tls + "/server.pem").c_str(), (tls + "/server.key").c_str());
  server.Get("/package.bin", [&](const httplib::Request&, httplib::Response& res) {
    auto file = std::make_shared<std::ifstream>(package, std::ios::binary);
    res.set_content_provider(
        kPackageSize, "application/octet-stream",
        [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          std::vector<char> buf(std::min<std::size_t>(length, 1 << 20));
          file->seekg(static_cast<std::streamoff>(offset));
          file->read(buf.data(), static_cast<std::streamsize>(buf.size()));
          sink.write(buf.data(), static_cast<std::size_t>(file->gcount()));
          return true;
        });
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/package.bin";

  zarvo::update::PendingUpdate update{
      .version = "1.15.0",
      .current_version = "1.14.0",
      .date = std::nullopt,
      .notes = std::nullopt,
      .download_url = *zarvo::config::Url::parse(url),
      .signature = base64_file(dir / "package.sig"),
      .product_name = "ZARVO TV",
      .http_options = {.extra_ca_pem = read_file(tls + "/ca.pem")},
      .pubkey = base64_file(dir / "k.pub"),
  };

  std::vector<double> ours, curl;
  long peak_kib = 0;
  for (int round = 0; round < kRounds; ++round) {
    const ChildResult r = measure_download(update);
    if (!r.ok)
      return 1;
    ours.push_back(r.seconds);
    peak_kib = std::max(peak_kib, r.peak_kib);
    const auto start = Clock::now();
    if (shell("curl -sS --http1.1 --cacert '" + tls + "/ca.pem' -o /dev/null '" + url + "'") != 0)
      return 1;
    curl.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  server.stop();
  listener.join();
  fs::remove_all(dir);

  const double package_mib = kPackageSize / 1048576.0;
  const double peak_mib = peak_kib / 1024.0;
  const double goal_mib = 1.15 * package_mib + 30;
  std::printf(
      "download+verify 256 MiB: median %.3f s (ours) vs %.3f s (curl -o /dev/null), ratio %.2f "
      "(goal <= 1.05)\n",
      median(ours), median(curl), median(ours) / median(curl));
  std::printf(
      "peak RSS of download+verify: %.1f MiB for a %.0f MiB package, goal <= %.1f MiB: %s\n",
      peak_mib, package_mib, goal_mib, peak_mib <= goal_mib ? "met" : "MISSED");
  return 0;
}
