// Verification of 16 MiB and 256 MiB packages with both signature forms: this program's check
// against the minisign tool's own on the same file and signature in the same run, with the ratio.
// And the package digest's hash, BLAKE2b-512 over 256 MiB in the download's 256 KiB slots: the
// platform's (Blake2b512) against libsodium's, which the client used before.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/tools.h"
#include "update/package/blake2b.h"
#include "update/package/minisign.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kMiB = 1024 * 1024;

// One package, key pair and pair of signatures for the whole run, removed at exit.
struct Package {
  zarvo::testing::TempDir dir{"zarvo-bench"};
  fs::path file = dir.path() / "package.exe";
  std::vector<std::byte> bytes;
  zarvo::testing::SigningKey key;
  std::string prehashed;
  std::string legacy;

  explicit Package(std::size_t size) {
    bytes.resize(size);
    randombytes_buf(bytes.data(), bytes.size());
    zarvo::testing::write_file(
        file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    key = zarvo::testing::make_signing_key(dir.path(), "key");
    prehashed = base64_signature(zarvo::testing::SignatureForm::kPrehashed);
    legacy = base64_signature(zarvo::testing::SignatureForm::kLegacy);
  }

  // The signature file stays beside the package, named after its form, for the tool to check.
  std::string base64_signature(zarvo::testing::SignatureForm form) const {
    const std::string text = zarvo::testing::sign_file(key, file, form);
    const bool prehashed_form = form == zarvo::testing::SignatureForm::kPrehashed;
    fs::rename(file.string() + ".minisig",
               dir.path() / (prehashed_form ? "prehashed.minisig" : "legacy.minisig"));
    return zarvo::testing::base64_of(text);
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
    auto verified = zarvo::update::verify_package(p.bytes, p.prehashed, p.key.public_key);
    if (!verified) {
      state.SkipWithError(verified.error().message().c_str());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(p.bytes.size() * state.iterations()));
}

void BM_VerifyLegacy(benchmark::State& state) {
  auto& p = package(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto verified = zarvo::update::verify_package(p.bytes, p.legacy, p.key.public_key);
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
    if (zarvo::testing::run_status({"minisign", "-V", "-q", "-p", p.key.public_key_file.string(),
                                    "-m", p.file.string(), "-x",
                                    (p.dir.path() / signature).string()}) != 0) {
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

constexpr std::size_t kSlotBytes = 256 * 1024;

void BM_Blake2b512Platform(benchmark::State& state) {
  auto& p = package(256);
  for (auto _ : state) {
    zarvo::update::Blake2b512 hash;
    for (std::size_t at = 0; at < p.bytes.size(); at += kSlotBytes) {
      hash.update(std::span(p.bytes).subspan(at, std::min(kSlotBytes, p.bytes.size() - at)));
    }
    benchmark::DoNotOptimize(hash.finish());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(p.bytes.size() * state.iterations()));
}

void BM_Blake2b512Libsodium(benchmark::State& state) {
  auto& p = package(256);
  const auto* bytes = reinterpret_cast<const unsigned char*>(p.bytes.data());
  for (auto _ : state) {
    crypto_generichash_state hash;
    crypto_generichash_init(&hash, nullptr, 0, crypto_generichash_BYTES_MAX);
    for (std::size_t at = 0; at < p.bytes.size(); at += kSlotBytes) {
      crypto_generichash_update(&hash, bytes + at, std::min(kSlotBytes, p.bytes.size() - at));
    }
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(&hash, digest.data(), digest.size());
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(p.bytes.size() * state.iterations()));
}

BENCHMARK(BM_Blake2b512Platform)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Blake2b512Libsodium)->Unit(benchmark::kMillisecond)->Iterations(5);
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
    const std::string platform = "BM_Blake2b512Platform/iterations:5";
    const std::string sodium = "BM_Blake2b512Libsodium/iterations:5";
    if (times_.contains(platform) && times_.contains(sodium)) {
      const double megabytes = 256.0 * kMiB / 1e6;
      std::printf(
          "BLAKE2b-512 of 256 MiB in 256 KiB pieces: the platform's %.0f MB/s, libsodium's %.0f "
          "MB/s, ratio %.2f\n",
          megabytes / (times_[platform] / 1e3), megabytes / (times_[sodium] / 1e3),
          times_[sodium] / times_[platform]);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  // As the client does before any hash: libsodium picks its compression function for the
  // processor here, and hashes with its portable one until then.
  if (sodium_init() < 0) {
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
