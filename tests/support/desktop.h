#pragma once

// Helpers for tests that run the real client in a real X session (Xvfb with a window manager,
// as run-in-x starts it): the client process, and the X tools that look at and drive its window.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"
#include "support/wait.h"

namespace zarvo::testing {

// The main window's title, the update prompt's, and the start of the client's update failure line.
inline constexpr std::string_view kMainTitle = "ZARVO TV — 실시간 TV · 라디오 · 팟캐스트";
inline constexpr std::string_view kPromptTitle = "ZARVO TV 업데이트";
inline constexpr std::string_view kFailurePrefix = "[ZARVO TV] 업데이트를 확인하지 못했습니다: ";

// The client under test, started with the given home folder and changes to its environment;
// standard error goes to a file (stderr.txt in the home folder unless another path is given).
// Killed when still running at the end.
class ClientProcess {
 public:
  ClientProcess(const std::filesystem::path& executable, const std::filesystem::path& home,
                const EnvChanges& env_changes = {}, std::filesystem::path stderr_path = {});

  pid_t pid() const { return child_.pid(); }
  // The exit status (or -signal) once the process has ended, within the timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
    return child_.wait_exit(timeout);
  }
  bool running() { return child_.running(); }
  std::string stderr_text() const;

 private:
  std::filesystem::path stderr_path_;
  ChildProcess child_;
};

// The X window of the client's top level, found by title; waits for it to be mapped.
std::optional<std::string> wait_for_window(std::string_view title,
                                           std::chrono::milliseconds timeout);

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};
Geometry window_geometry(const std::string& window);
Geometry screen_geometry();

// Whether the window is mapped and shown (not minimised); the window that has the focus.
bool window_viewable(const std::string& window);
std::string active_window();
// How many visible windows have the title.
std::size_t windows_titled(std::string_view title);

// The colour of one pixel of the screen as "rrggbb".
std::string screen_pixel(int x, int y);

// The pixels of a screen area, row by row, as "rrggbb" values.
struct Pixels {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgb;  // 0xrrggbb
};
Pixels screen_area(const Geometry& area);

// How many pixels of two images differ by more than 8 % (compression noise); -1 when they could
// not be compared.
long differing_pixels(const std::filesystem::path& a, const std::filesystem::path& b);

// The contrast ratio of two sRGB colours (1 to 21), as legibility guidelines measure it.
double contrast_ratio(std::uint32_t a, std::uint32_t b);

// Whether the window's program answers a window manager's ping (_NET_WM_PING) within the time:
// how a desktop tells a window that works from one that hangs.
bool answers_ping(const std::string& window, std::chrono::milliseconds timeout);

// Asks the window manager to close the window, as the close control does.
void close_window(std::string_view title);

// Lines of the client's standard error that are the program's own: update failures and fatal
// reports. The web engine, Wine and the C runtime may print lines of their own, which are not
// counted; a line's carriage return is not part of it.
std::vector<std::string> own_lines(const std::string& text);
// Waits for the program's first own line, or for the client's end; its own lines by then.
std::vector<std::string> wait_for_own_lines(ClientProcess& client,
                                            std::chrono::milliseconds timeout);

// Keys go to the window, activated first, as a viewer's keyboard would send them.
void press_keys(const std::string& window, const std::string& keys);

}  // namespace zarvo::testing
