// The Windows shell's system calls, run under the Windows ABI.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "base/fatal.h"
#include "shell/builder.h"
#include "shell/win32/data_folder.h"

namespace zarvo::shell::win32 {
namespace {

namespace fs = std::filesystem;

// Clears what an earlier run left under this fixed name and returns the path without creating it,
// so the code under test has to make the folder itself.
fs::path fresh_folder(const char* name) {
  const fs::path dir = fs::temp_directory_path() / name;
  fs::remove_all(dir);
  return dir;
}

TEST(Win32DataFolder, LocalAppDataJoinedWithTheIdentifier) {
  const auto base = local_app_data();
  ASSERT_TRUE(base.has_value());
  EXPECT_TRUE(fs::is_directory(*base)) << base->string();
  const auto folder = web_view_data_folder(config::WindowEntry{}, "tv.zarvo.mirv");
  // With no third argument the lookup uses the system's own folder, so the result must be that
  // base joined with the identifier.
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, *base / "tv.zarvo.mirv");
}

TEST(Win32DataFolder, NoneWithoutTheKnownFolderAndTheEntrysOwnFirst) {
  // Takes the place of the known-folder lookup and finds nothing. An entry without its own
  // directory then has no folder, while one with its own gets it unchanged, without the
  // identifier.
  const auto none = [] { return std::optional<fs::path>(); };
  EXPECT_FALSE(web_view_data_folder(config::WindowEntry{}, "tv.zarvo.mirv", none).has_value());
  config::WindowEntry own;
  own.dataDirectory = "D:\\프로필";
  // The setting is a narrow UTF-8 string and the expected path is spelled in UTF-16 escapes, so a
  // conversion through the system code page would not match.
  EXPECT_EQ(web_view_data_folder(own, "tv.zarvo.mirv", none), fs::path(L"D:\\\uD504\uB85C\uD544"));
}

TEST(Win32DataFolder, CreatedWithParentsAndReused) {
  const fs::path root = fresh_folder("zarvo-data-folder-test");
  const fs::path folder = root / L"\uD55C\uAE00" / "tv.zarvo.mirv";
  ASSERT_TRUE(create_data_folder(folder).has_value());
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(create_data_folder(folder).has_value());  // a later run reuses it
  // A plain file in the parent's place makes creation fail, as no folder can exist below a file.
  const fs::path file = root / "file";
  {
    std::FILE* f = _wfopen(file.c_str(), L"w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  const auto blocked = create_data_folder(file / "below");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().kind, ShellError::Kind::kDataFolder);
  fs::remove_all(root);
}

TEST(Win32BridgeKey, DrawnFromTheSystemSourceEachRunAnew) {
  // The set drops repeats, so eight entries after eight draws mean that no two keys were equal.
  // Each key is 64 lower-case hex digits, which is 32 bytes.
  std::set<std::string> keys;
  for (int i = 0; i < 8; ++i) {
    const std::string key = draw_bridge_key();
    ASSERT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 8u);
}

TEST(Win32FailFast, ReportOnStandardErrorThenAnAbnormalEnd) {
  // Its destructor would print if fatal unwound the stack. The expected text ends with $ right
  // after the message, so the extra word would fail the match.
  struct Noisy {
    ~Noisy() { std::fputs("unwound", stderr); }
  };
  // The statement runs in a child process, so the abnormal end does not take the test runner down.
  // The thread name set there must show up in the report.
  EXPECT_EXIT(
      {
        base::set_thread_name("context-builder");
        Noisy n;
        base::fatal("ZARVO TV 를 시작하지 못했습니다: broken");
      },
      // The system's fail-fast status, not an exit the program chose.
      [](int status) { return static_cast<DWORD>(status) == STATUS_STACK_BUFFER_OVERRUN; },
      "thread 'context-builder' failed at .*win32_shell_test.cpp:\\d+:\\d+:\n"
      "ZARVO TV 를 시작하지 못했습니다: broken\n$");
}

}  // namespace
}  // namespace zarvo::shell::win32
