// Preparing the installer when the temporary folder cannot take it. Each case ends in the
// operating system's input/output error, and nothing is left outside the update folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/tools.h"
#include "update/package/prepare.h"
#include "update/package/private_files.h"

namespace zarvo::update {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPackageSize = 1024 * 1024;

std::string installer() {
  return "MZ" + std::string(kPackageSize - 2, 'x');
}

// A zip archive with one stored 1 MiB entry, made by the zip tool.
std::string stored_zip(const fs::path& scratch) {
  testing::write_file(scratch / "setup.exe", installer());
  testing::run_tool(
      {"zip", "-q", "-0", "-j", (scratch / "a.zip").string(), (scratch / "setup.exe").string()});
  return testing::read_file(scratch / "a.zip");
}

// Every path under `root`, as text relative to it.
std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    paths.push_back(fs::relative(entry.path(), root).generic_string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const std::string& value) {
    if (const char* old = ::getenv("TMPDIR")) {
      old_ = old;
    }
    ::setenv("TMPDIR", value.c_str(), 1);
  }
  ~ScopedTmpdir() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

struct Package {
  const char* name;
  PackageFormat kind;
  std::string bytes;
};

std::vector<Package> packages(const fs::path& scratch) {
  return {{"installer", PackageFormat::kNsis, installer()},
          {"zip", PackageFormat::kZip, stored_zip(scratch)}};
}

// The temporary folder names a place under a regular file: no folder can be made there, not even
// by root.
TEST(PackageFaults, TemporaryFolderUnderAFileIsTheIoError) {
  testing::TempDir scratch;
  const fs::path blocker = scratch.path() / "not-a-folder";
  testing::write_file(blocker, "x");
  for (const auto& p : packages(scratch.path())) {
    SCOPED_TRACE(p.name);
    const ScopedTmpdir tmpdir((blocker / "tmp").string());
    const auto before = tree(scratch.path());
    const auto prepared = prepare_package(std::as_bytes(std::span(p.bytes)), p.kind,
                                          temporary_folder(), "ZARVO TV", "1.15.0");
    ASSERT_FALSE(prepared.has_value());
    EXPECT_EQ(prepared.error(), UpdateError(UpdateError::Kind::kIo, "Not a directory"));
    EXPECT_EQ(tree(scratch.path()), before);
  }
}

// The disk fills while the installer is written (a file-size limit stands in for a full disk):
// the write fails with the system's text and the partial file stays inside the update folder.
TEST(PackageFaults, WriteThatRunsOutOfRoomIsTheIoError) {
  testing::TempDir scratch;
  auto list = packages(scratch.path());
  const fs::path tmp = scratch.path() / "tmp";
  fs::create_directory(tmp);

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  for (const auto& p : list) {
    SCOPED_TRACE(p.name);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto prepared =
        prepare_package(std::as_bytes(std::span(p.bytes)), p.kind, tmp, "ZARVO TV", "1.15.0");
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);

    ASSERT_FALSE(prepared.has_value());
    EXPECT_EQ(prepared.error(), UpdateError(UpdateError::Kind::kIo, "File too large"));
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(tmp)) {
      folders.push_back(entry.path());
    }
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(fs::is_directory(folders[0]));
    EXPECT_TRUE(folders[0].filename().string().starts_with("ZARVO TV-1.15.0-updater-"));
    fs::remove_all(folders[0]);
  }
  ::signal(SIGXFSZ, old_handler);
}

}  // namespace
}  // namespace zarvo::update
