#pragma once

// Helpers for tests that run the real client in a real X session (Xvfb with a window manager):
// an HTTPS service on loopback, the client process, and the X tools that look at its window.

#include <httplib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zarvo::testing {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// One request as the service saw it.
struct SeenRequest {
  Clock::time_point at;
  std::string method;
  std::string path;
  std::string query;
  httplib::Headers headers;
};

// An HTTPS server on 127.0.0.1 with the build's demo certificate.
class TestService {
 public:
  explicit TestService(int port);
  ~TestService();

  httplib::SSLServer& server() { return *server_; }
  // Starts listening; routes must be registered before.
  void start();

  std::vector<SeenRequest> requests() const;
  std::vector<SeenRequest> requests_to(std::string_view path_prefix) const;
  std::vector<SeenRequest> requests_at(std::string_view path) const;
  // Waits until a request for the path prefix has arrived.
  std::optional<SeenRequest> wait_for(std::string_view path_prefix,
                                      std::chrono::milliseconds timeout) const;

 private:
  int port_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<SeenRequest> seen_;
};

// A per-test home folder, so profiles of different tests never meet.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Changes to the client's environment: a value to set, or none to remove the variable.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The client under test, started with the given home folder; standard error goes to a file.
class ClientProcess {
 public:
  ClientProcess(const std::filesystem::path& executable, const std::filesystem::path& home,
                const EnvChanges& env_changes = {});
  ~ClientProcess();

  pid_t pid() const { return pid_; }
  // The exit status (or -signal) once the process has ended, within the timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  bool running();
  std::string stderr_text() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path stderr_path_;
};

// Runs a command line through the shell; returns its standard output, trimmed.
std::string run(const std::string& command);

// The X window of the client's top level, found by title; waits for it to be mapped.
std::optional<std::string> wait_for_window(std::string_view title,
                                           std::chrono::milliseconds timeout);

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};
Geometry window_geometry(const std::string& window);
Geometry screen_geometry();

// The colour of one pixel of the screen as "rrggbb".
std::string screen_pixel(int x, int y);

// The pixels of a screen area, row by row, as "rrggbb" values.
struct Pixels {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgb;  // 0xrrggbb
};
Pixels screen_area(const Geometry& area);

// The contrast ratio of two sRGB colours (1 to 21), as legibility guidelines measure it.
double contrast_ratio(std::uint32_t a, std::uint32_t b);

// Asks the window manager to close the window, as the close control does.
void close_window(std::string_view title);

// Polls a condition until it holds or the timeout ends.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace zarvo::testing
