#pragma once

// Whole-process measurement of web hosts (the client, the minimal engine host, a browser): a
// loopback HTTPS service that serves the page and takes the page's marks, an X server of its own
// per launch, the launched process tree and its memory.

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/https_server.h"

namespace zarvo::bench {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The page service. It answers "/" with the current page, notes the first request for
// "/painted" and keeps the body of the last POST to "/result".
class PageService {
 public:
  // On the build's demo certificate; port 0 picks a free one.
  explicit PageService(int port);

  int port() const { return server_.port(); }
  std::string origin() const { return server_.origin(); }

  // kCrossOriginIsolated serves the page with the headers that give it fine-grained timers.
  enum class Isolation { kNone, kCrossOriginIsolated };
  void set_page(std::string html, Isolation isolation = Isolation::kNone);
  // Forgets the marks of the previous launch.
  void reset();
  std::optional<Clock::time_point> painted() const;
  std::optional<std::string> result() const;

 private:
  mutable std::mutex mutex_;
  std::string page_;
  Isolation isolation_ = Isolation::kNone;
  std::optional<Clock::time_point> painted_;
  std::optional<std::string> result_;
  testing::TestServer server_;  // last: it stops before what its routes use goes
};

// A page that fetches /painted after its second animation frame: the frame after the first one
// that was drawn.
std::string first_paint_page();

// An Xvfb of its own per launch.
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A session bus shared by the run.
class SessionBus {
 public:
  SessionBus();
  ~SessionBus();
  const std::string& address() const { return address_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// How the host's TLS stack learns of the test CA.
enum class Trust {
  // The system's CA bundle, seen through a private mount namespace, also holds the test CA: the
  // path every host takes for a service with a publicly trusted certificate.
  kSystemBundle,
  // The system's bundle as it is: the host must handle the certificate error itself.
  kHostHandles,
};

struct HostEntry {
  std::string name;
  std::vector<std::string> argv;  // "{home}" stands for the launch's fresh home folder
  Trust trust = Trust::kSystemBundle;
  std::vector<std::string> extra_env;  // NAME=value
};

// A browser in app mode on `url`, as a viewer would start one instead of the client: a fresh
// profile in the launch's home folder, nothing fetched in the background, and the loopback
// service's certificate accepted (only it is at stake). nullopt, said on standard output, when
// chromium is not installed (scripts/setup bench installs it).
enum class Autoplay { kBrowserDefault, kWithSound };
std::optional<HostEntry> chromium_app(const std::string& url, Autoplay autoplay);

// One launched host: its tree, its home folder and X server, torn down when it goes.
class HostProcess {
 public:
  HostProcess(const HostEntry& entry, const fs::path& ca_bundle, const SessionBus& bus);
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  Clock::time_point started() const { return started_; }
  pid_t pid() const { return pid_; }
  const fs::path& home() const { return home_.path(); }
  const std::string& display() const { return x_.display(); }
  // The host and every process it started, also those that left their parent.
  std::vector<pid_t> tree() const;
  std::string stderr_text() const;

 private:
  XServer x_;
  testing::TempDir home_{"zarvo-launch"};
  pid_t pid_ = -1;
  Clock::time_point started_;
};

// Summed proportional set size of the processes, in KiB. The file-backed part of it shrinks as
// other programs on the machine map the same libraries; the anonymous part does not.
struct TreeMemory {
  long pss_kib = 0;
  long pss_anon_kib = 0;
};
TreeMemory tree_memory(const std::vector<pid_t>& pids);
// Processor time the processes and their ended children have used, in ms.
double tree_cpu_ms(const std::vector<pid_t>& pids);

// The system's CA bundle plus the build's demo CA, written into `dir`.
fs::path bundle_with_demo_ca(const fs::path& dir);

// Waits for a condition, polling; false on time-out.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

double median(std::vector<double> v);
double percentile(std::vector<double> v, double p);
std::string load_average();

// The variable's value, or `fallback` when it is unset or empty.
std::string env_or(const char* name, const std::string& fallback);
// The program's path in the usual binary folders, or empty when it is not installed.
std::string find_program(const std::string& name);

}  // namespace zarvo::bench
