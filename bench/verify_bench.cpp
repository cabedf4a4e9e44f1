// Verification of 16 MiB and 256 MiB packages with both signature forms: this program's check
// against the minisign tool's own on the same file and signature in the same run, with the ratio.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "update/minisign.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kMiB = 1024 * 1024;

int run(std::vector<std::string> argv) {
  std::vector<char*> raw;
  for (auto& a : argv) {
    raw.push_back(a.data());
  }
  raw.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
      ::_exit(126);
    }
    ::execvp(raw[0], raw.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string base64_of(const std::string& text) {
  std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                    text.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// One package, key pair and pair of signatures for the whole run, removed at exit.
struct Package {
  fs::path dir;
  fs::path file;
  fs::path public_key_file;
  std::vector<std::byte> bytes;
  std::string public_key;
  std::string prehashed;
  std::string legacy;

  explicit Package(std::size_t size) {
    std::string pattern = (fs::temp_directory_path() / "zarvo-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    dir = pattern;
    file = dir / "package.exe";
    public_key_file = dir / "key.pub";
    bytes.resize(size);
    randombytes_buf(bytes.data(), bytes.size());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const auto secret = (dir / "key.sec").string();
    if (run({"minisign", "-G", "-W", "-p", public_key_file.string(), "-s", secret}) != 0 ||
        run({"minisign", "-S", "-s", secret, "-m", file.string(), "-x",
             (dir / "prehashed.minisig").string()}) != 0 ||
        run({"minisign", "-S", "-l", "-s", secret, "-m", file.string(), "-x",
             (dir / "legacy.minisig").string()}) != 0) {
      std::abort();
    }
    public_key = base64_of(read_file(public_key_file));
    prehashed = base64_of(read_file(dir / "prehashed.minisig"));
    legacy = base64_of(read_file(dir / "legacy.minisig"));
  }
  ~Package() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

// Made on first use, one per size.
Package& package(std::size_t mib) {
  static std::map<std::size_t, std::unique_ptr<Package>> made;
  auto& p = made[mib];
  if (!p) {
    p = std::make_unique<Package>(mib * kMiB);
  }
  return *p;
}

void BM_VerifyPrehashed(benchmark::State& state) {
  auto& p = package(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto verified = zarvo::update::verify_package(p.bytes, p.prehashed, p.public_key);
    if (!verified) {
      state.SkipWithError(verified.error().message().c_str());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(p.bytes.size() * state.iterations()));
}

void BM_VerifyLegacy(benchmark::State& state) {
  auto& p = package(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto verified = zarvo::update::verify_package(p.bytes, p.legacy, p.public_key);
    if (!verified) {
      state.SkipWithError(verified.error().message().c_str());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(p.bytes.size() * state.iterations()));
}

// The tool reads the file from the page cache; the package above is already in memory.
void minisign_tool(benchmark::State& state, const char* signature) {
  auto& p = package(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    if (run({"minisign", "-V", "-q", "-p", p.public_key_file.string(), "-m", p.file.string(), "-x",
             (p.dir / signature).string()}) != 0) {
      state.SkipWithError("minisign -V failed");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(p.bytes.size() * state.iterations()));
}

void BM_MinisignToolPrehashed(benchmark::State& state) {
  minisign_tool(state, "prehashed.minisig");
}
void BM_MinisignToolLegacy(benchmark::State& state) {
  minisign_tool(state, "legacy.minisig");
}

BENCHMARK(BM_VerifyPrehashed)->Unit(benchmark::kMillisecond)->Arg(16)->Arg(256)->Iterations(5);
BENCHMARK(BM_MinisignToolPrehashed)
    ->Unit(benchmark::kMillisecond)
    ->Arg(16)
    ->Arg(256)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_VerifyLegacy)->Unit(benchmark::kMillisecond)->Arg(16)->Arg(256)->Iterations(5);
BENCHMARK(BM_MinisignToolLegacy)
    ->Unit(benchmark::kMillisecond)
    ->Arg(16)
    ->Arg(256)
    ->Iterations(5)
    ->UseRealTime();

// Prints the console table, then each of this program's figures against the tool's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(::isatty(1) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* form : {"Prehashed", "Legacy"}) {
      for (const char* size : {"16", "256"}) {
        const std::string ours = std::string("BM_Verify") + form + "/" + size + "/iterations:5";
        const std::string tool =
            std::string("BM_MinisignTool") + form + "/" + size + "/iterations:5/real_time";
        if (times_.contains(ours) && times_.contains(tool)) {
          std::printf(
              "verify %s MiB, %s: %.1f ms vs minisign -V %.1f ms, ratio %.2f (goal <= 1.0)\n", size,
              form, times_[ours], times_[tool], times_[ours] / times_[tool]);
        }
      }
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
