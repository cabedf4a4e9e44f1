// The Windows shell's system calls, run under the Windows ABI.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <vector>

#include "base/fatal.h"
#include "shell/builder.h"
#include "shell/win32/backend.h"
#include "shell/win32/data_folder.h"
#include "shell/win32/placement.h"
#include "shell/win32/process_failure.h"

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
  const fs::path file = root / "file";
  {
    std::FILE* f = _wfopen(file.c_str(), L"w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  const auto blocked = create_data_folder(file / "below");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().kind(), ShellError::Kind::kDataFolder);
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

// Every kind the runtime reports is one of the portable failures; one it does not name yet
// changes nothing.
TEST(Win32ProcessFailure, EachKindOfTheRuntimeIsAFailure) {
  const std::pair<int, EngineFailure> kinds[] = {
      {COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, EngineFailure::kBrowserExited},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, EngineFailure::kRendererExited},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE,
       EngineFailure::kRendererUnresponsive},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED,
       EngineFailure::kFrameRendererExited},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED, EngineFailure::kHelperExited},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED,
       EngineFailure::kHelperExited},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, EngineFailure::kHelperExited},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED, EngineFailure::kHelperExited},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED, EngineFailure::kHelperExited},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED, EngineFailure::kHelperExited},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED + 1, EngineFailure::kHelperExited},
  };
  for (const auto& [kind, failure] : kinds) {
    EXPECT_EQ(engine_failure(static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind)), failure) << kind;
  }
}

// The reports of a stuck renderer, seconds after the first, and which of them end the wait.
TEST(Win32ProcessFailure, OnlyReportsWithoutABreakForTheGracePeriodEndTheWait) {
  using std::chrono::seconds;
  struct Case {
    const char* name;
    std::vector<int> at;        // seconds
    std::vector<bool> reloads;  // for each report
  };
  const Case cases[] = {
      {"stuck on", {0, 3, 6, 9, 12, 15}, {false, false, false, false, true, false}},
      {"exactly the grace period", {0, 5, 10}, {false, false, true}},
      {"answers in time", {0, 3, 6}, {false, false, false}},
      {"a break of a grace period starts afresh",
       {0, 3, 13, 16, 19, 23},
       {false, false, false, false, false, true}},
      {"stuck again right after a reload",
       {0, 5, 10, 13, 18, 23},
       {false, false, true, false, false, true}},
      // Reports a whole grace period apart tell of a renderer that answered in between.
      {"reports far apart", {0, 10, 20}, {false, false, false}},
  };
  const auto start = UnresponsiveWatch::Clock::time_point{} + std::chrono::hours(1);
  for (const Case& c : cases) {
    UnresponsiveWatch watch;
    for (std::size_t i = 0; i < c.at.size(); ++i) {
      EXPECT_EQ(watch.reported(start + seconds(c.at[i])), c.reloads[i])
          << c.name << " at " << c.at[i] << " s";
    }
  }
  // A new document forgets the reports before it.
  UnresponsiveWatch watch;
  EXPECT_FALSE(watch.reported(start));
  watch.reset();
  EXPECT_FALSE(watch.reported(start + seconds(5)));
  EXPECT_FALSE(watch.reported(start + seconds(10)));
  EXPECT_TRUE(watch.reported(start + seconds(15)));
}

// Moved to a monitor of another scale, the window keeps its logical size as the system suggests
// it, unless the monitor's work area cannot hold it at that scale: then it is made to fit, never
// below its minimum, with its title bar on the work area.
TEST(Win32MainWindow, AScaleChangeKeepsTheWholeWindowOnItsMonitor) {
  config::WindowEntry entry;
  entry.title = "placement";
  entry.width = 1280;
  entry.height = 800;
  entry.minWidth = 360;
  entry.minHeight = 480;
  entry.center = true;
  entry.visible = false;
  const auto window = make_native_window(entry, config::Icon{});
  ASSERT_TRUE(window.has_value()) << window.error().message();
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(*window, MONITOR_DEFAULTTOPRIMARY), &monitor));
  const RECT work = monitor.rcWork;
  const auto rect_of = [&] {
    RECT r{};
    ::GetWindowRect(*window, &r);
    return r;
  };
  const auto scale_to = [&](UINT dpi, RECT suggested) {
    ::SendMessageW(*window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                   reinterpret_cast<LPARAM>(&suggested));
    return rect_of();
  };

  // 150 %: the suggested rectangle is larger than the work area and starts above and left of it.
  const SIZE large = outer_size(1280, 800, 144);
  ASSERT_GT(large.cy, work.bottom - work.top) << "the screen is too large for this case";
  const RECT fitted = scale_to(144, RECT{work.left - 40, work.top - 60, work.left - 40 + large.cx,
                                         work.top - 60 + large.cy});
  EXPECT_GE(fitted.left, work.left);
  EXPECT_GE(fitted.top, work.top);
  EXPECT_LE(fitted.right, work.right);
  EXPECT_LE(fitted.bottom, work.bottom);
  EXPECT_EQ(fitted.bottom - fitted.top, work.bottom - work.top);
  const SIZE minimum = outer_size(360, 480, 144);
  EXPECT_GE(fitted.right - fitted.left, minimum.cx);

  // A suggestion that fits is taken as it is.
  const RECT inside{work.left + 10, work.top + 20, work.left + 10 + minimum.cx,
                    work.top + 20 + minimum.cy};
  const RECT kept = scale_to(144, inside);
  EXPECT_TRUE(::EqualRect(&kept, &inside))
      << kept.left << "," << kept.top << " " << kept.right << "," << kept.bottom;

  ::DestroyWindow(*window);
  // The last window gone ends the message loop; this thread runs none.
  MSG quit{};
  ::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

}  // namespace
}  // namespace zarvo::shell::win32
