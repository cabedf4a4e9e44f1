// Verification of a 256 MiB package: this program's check against the minisign tool's own on
// the same file and signature in the same run.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "update/minisign.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kPackageSize = 256u * 1024 * 1024;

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

  Package() {
    std::string pattern = (fs::temp_directory_path() / "zarvo-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    dir = pattern;
    file = dir / "package.exe";
    public_key_file = dir / "key.pub";
    bytes.resize(kPackageSize);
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

Package& package() {
  static Package instance;
  return instance;
}

void BM_VerifyPrehashed(benchmark::State& state) {
  auto& p = package();
  for (auto _ : state) {
    auto verified = zarvo::update::verify_package(p.bytes, p.prehashed, p.public_key);
    if (!verified) {
      state.SkipWithError(verified.error().message().c_str());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageSize));
}

void BM_VerifyLegacy(benchmark::State& state) {
  auto& p = package();
  for (auto _ : state) {
    auto verified = zarvo::update::verify_package(p.bytes, p.legacy, p.public_key);
    if (!verified) {
      state.SkipWithError(verified.error().message().c_str());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageSize));
}

// The tool reads the file from the page cache; the package above is already in memory.
void BM_MinisignToolVerify(benchmark::State& state) {
  auto& p = package();
  for (auto _ : state) {
    if (run({"minisign", "-V", "-q", "-p", p.public_key_file.string(), "-m", p.file.string(), "-x",
             (p.dir / "prehashed.minisig").string()}) != 0) {
      state.SkipWithError("minisign -V failed");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageSize));
}

BENCHMARK(BM_VerifyPrehashed)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VerifyLegacy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MinisignToolVerify)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
