// Verification of 16 MiB and 256 MiB packages with both signature forms: this program's check
// against the minisign tool's own on the same file and signature in the same run, with the ratio.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/tools.h"
#include "update/minisign.h"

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
