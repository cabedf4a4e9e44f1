#include "update/package/install.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <regex>
#include <thread>

#include "support/files.h"
#include "support/tools.h"
#include "update/package/launch.h"
#include "update/package/minisign.h"

namespace zarvo::update {
namespace {

namespace fs = std::filesystem;
using namespace zarvo::testing;

// Points the temporary folder at a folder of the test's own, and has no Windows system root.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("TMPDIR")) {
      old_tmpdir_ = old;
    }
    ::setenv("TMPDIR", temp_.path().c_str(), 1);
    ::unsetenv("SYSTEMROOT");
  }
  void TearDown() override {
    if (old_tmpdir_) {
      ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  PendingUpdate update_with_hook() {
    PendingUpdate update;
    update.version = "1.15.0";
    update.product_name = "ZARVO TV";
    update.program_arguments = {"/opt/zarvo/mirv"};
    update.pre_exit_hook = [marker = work_.path() / "hook-ran"] { write_file(marker, "yes"); };
    update.exit_abandoned_hook = [marker = work_.path() / "resumed"] { write_file(marker, "yes"); };
    return update;
  }

  TempDir work_;
  TempDir temp_;
  std::optional<std::string> old_tmpdir_;
};

std::optional<std::string> wait_for_file(const fs::path& path) {
  // The installer runs detached, so its record shows up some time after the program ended.
  for (int i = 0; i < 200; ++i) {
    if (fs::exists(path)) {
      return read_file(path);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

TEST_F(Install, StartsTheVerifiedInstallerWithItsArgumentsAndEndsWithZero) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // An "MZ" package that is also a shell script: it has no interpreter line, so it runs under
  // the shell and records how it was started.
  const fs::path record = work_.path() / "record";
  const std::string script =
      "MZ=1\n"
      "printf '%s\\n' \"$0\" \"$*\" > \"" +
      record.string() + ".part\"\n" + "mv \"" + record.string() + ".part\" \"" + record.string() +
      "\"\n";
  const fs::path unsigned_file = work_.path() / "package.exe";
  write_file(unsigned_file, script);
  const auto key = make_signing_key(work_.path(), "release");
  const auto signature = base64_of(sign_file(key, unsigned_file, SignatureForm::kPrehashed));
  const auto package = bytes_of(script);
  ASSERT_TRUE(verify_package(package, signature, key.public_key));

  const PendingUpdate update = update_with_hook();
  EXPECT_EXIT(static_cast<void>(install(package, update)), ::testing::ExitedWithCode(0), "");

  const auto recorded = wait_for_file(record);
  ASSERT_TRUE(recorded) << "the installer did not run";
  const std::size_t newline = recorded->find('\n');
  const fs::path started(recorded->substr(0, newline));
  EXPECT_EQ(recorded->substr(newline + 1), "/P /R /UPDATE /ARGS\n");
  EXPECT_EQ(started.filename(), "ZARVO TV-1.15.0-installer.exe");
  EXPECT_EQ(started.parent_path().parent_path(), temp_.path());
  EXPECT_TRUE(std::regex_match(started.parent_path().filename().string(),
                               std::regex("ZARVO TV-1\\.15\\.0-updater-[A-Za-z0-9]{6}")));
  EXPECT_EQ(read_file(started), script);
  EXPECT_TRUE(fs::exists(work_.path() / "hook-ran"));
  EXPECT_FALSE(fs::exists(work_.path() / "resumed"));
}

TEST_F(Install, InstallerThatCannotStartIsReportedAndTheProgramGoesOn) {
  // On this system no msiexec.exe can be found, so the Windows Installer form cannot start.
  const auto package = bytes_of("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 an installer database");
  const UpdateError error = install(package, update_with_hook());
  EXPECT_EQ(error.kind(), UpdateError::Kind::kIo);
  EXPECT_EQ(error.message(), "No such file or directory");
  // The shell let go of its web views for the installer and takes them back.
  EXPECT_TRUE(fs::exists(work_.path() / "hook-ran"));
  EXPECT_TRUE(fs::exists(work_.path() / "resumed"));
}

TEST_F(Install, FailsBeforeTheHookWhenThePackageIsUnknown) {
  const UpdateError error = install(bytes_of("ELF"), update_with_hook());
  EXPECT_EQ(error.message(), "invalid updater binary format");
  EXPECT_FALSE(fs::exists(work_.path() / "hook-ran"));
  EXPECT_FALSE(fs::exists(work_.path() / "resumed"));
}

TEST(Launch, ReportsAFileThatCannotRun) {
  TempDir dir;
  const fs::path not_executable = dir.path() / "setup.exe";
  write_file(not_executable, "MZ");
  const struct {
    std::string file;
    std::string error;
  } cases[] = {
      {(dir.path() / "missing.exe").string(), "No such file or directory"},
      {not_executable.string(), "Permission denied"},
  };
  for (const auto& c : cases) {
    auto started = launch_installer({c.file, {"/P"}});
    ASSERT_FALSE(started) << c.file;
    EXPECT_EQ(started.error().message(), c.error);
  }
}

}  // namespace
}  // namespace zarvo::update
