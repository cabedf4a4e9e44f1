/*
 * Drives a real client in an X session and observes it from outside: an HTTPS server logs what the
 * client asks for, a spawned process carries it, and shell tools report on its window and pixels.
 * Waiting is done by polling through eventually(), which the server start, request, exit and
 * window waits share. The server's log is filled on its own threads and read by the test, so a
 * mutex guards it. Routes go in before start(), and a client is started once the server listens.
 */
#include "harness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

extern char** environ;

namespace zarvo::testing {

namespace fs = std::filesystem;

TestService::TestService(int port)
    : port_(port),
      server_(std::make_unique<httplib::SSLServer>(ZARVO_TEST_TLS_DIR "/server.pem",
                                                   ZARVO_TEST_TLS_DIR "/server.key")) {
  // The logger runs on the server's threads, so the append takes the same mutex as the readers.
  // The time stored is that of logging, not of the request's arrival.
  server_->set_logger([this](const httplib::Request& req, const httplib::Response&) {
    std::lock_guard lock(mutex_);
    std::string query;
    for (const auto& [k, v] : req.params) {
      // Rebuilt from the parsed parameters, not the raw text: a=1 and b=2 give "a=1&b=2", with no
      // escaping put back.
      query += (query.empty() ? "" : "&") + k + "=" + v;
    }
    seen_.push_back(SeenRequest{Clock::now(), req.method, req.path, query, req.headers});
  });
}

TestService::~TestService() {
  // stop() makes the blocking listen() return, so the join can finish. If start() was never called
  // there is no thread to join.
  server_->stop();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void TestService::start() {
  // listen() blocks for the server's whole life, so it needs its own thread. The wait below keeps
  // a client from being started before the port answers.
  thread_ = std::thread([this] { server_->listen("127.0.0.1", port_); });
  eventually([this] { return server_->is_running(); }, 5s);
}

std::vector<SeenRequest> TestService::requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so callers can walk it while new requests arrive. The
  // filters below go through this method and must not lock the mutex themselves, as it is not
  // recursive.
  return seen_;
}

std::vector<SeenRequest> TestService::requests_to(std::string_view prefix) const {
  std::vector<SeenRequest> out;
  for (auto& r : requests()) {
    if (std::string_view(r.path).starts_with(prefix)) {
      out.push_back(r);
    }
  }
  return out;
}

std::vector<SeenRequest> TestService::requests_at(std::string_view path) const {
  std::vector<SeenRequest> out;
  for (auto& r : requests()) {
    if (r.path == path) {
      out.push_back(r);
    }
  }
  return out;
}

std::optional<SeenRequest> TestService::wait_for(std::string_view prefix,
                                                 std::chrono::milliseconds timeout) const {
  std::optional<SeenRequest> found;
  eventually(
      [&] {
        auto seen = requests_to(prefix);
        if (!seen.empty()) {
          // The earliest match in the log, which may date from before this call.
          found = seen.front();
        }
        return found.has_value();
      },
      timeout);
  return found;
}

TempHome::TempHome() {
  std::string pattern = (fs::temp_directory_path() / "zarvo-home-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs a writable buffer.
  path_ = ::mkdtemp(pattern.data());
}

TempHome::~TempHome() {
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing out of the destructor.
  fs::remove_all(path_, ec);
}

ClientProcess::ClientProcess(const fs::path& executable, const fs::path& home,
                             const EnvChanges& env_changes)
    : stderr_path_(home / "stderr.txt") {
  const auto changed = [&](std::string_view var) {
    for (const auto& [name, value] : env_changes) {
      // The "=" makes the whole name match: a change to FOO leaves FOOBAR=1 alone.
      if (var.starts_with(name + "=")) {
        return true;
      }
    }
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view var(*e);
    // The inherited home and XDG folders are dropped so the client falls back on the test's home.
    // Changed variables are dropped too, so none appears twice when its new value is added.
    if (!var.starts_with("HOME=") && !var.starts_with("XDG_DATA_HOME=") &&
        !var.starts_with("XDG_CACHE_HOME=") && !changed(var)) {
      env.emplace_back(var);
    }
  }
  env.push_back("HOME=" + home.string());
  for (const auto& [name, value] : env_changes) {
    // An empty value means removal, already done by the filter above. HOME always comes from the
    // constructor's argument.
    if (value && name != "HOME") {
      env.push_back(name + "=" + *value);
    }
  }
  // These pointers refer into the strings of env, so they are taken only once env has stopped
  // growing. The list must end with a null pointer.
  std::vector<char*> envp;
  for (auto& e : env) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string exe = executable.string();
  std::array<char*, 2> argv{exe.data(), nullptr};
  if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
    // Marks a failed start: running() then reports false, and the destructor sends no signal,
    // which matters because kill() with -1 addresses every process it may signal.
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
}

ClientProcess::~ClientProcess() {
  // Once status_ is set the process has been reaped and its pid may belong to another one, so it
  // must not be signalled.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
}

std::optional<int> ClientProcess::wait_exit(std::chrono::milliseconds timeout) {
  eventually([this] { return !running(); }, timeout);
  return status_;
}

bool ClientProcess::running() {
  if (status_ || pid_ <= 0) {
    return false;
  }
  int st = 0;
  if (::waitpid(pid_, &st, WNOHANG) == pid_) {
    // waitpid hands out the status once, so it is kept here. Exit code 3 is stored as 3, death by
    // SIGKILL (9) as -9.
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
    return false;
  }
  return true;
}

std::string ClientProcess::stderr_text() const {
  std::ifstream in(stderr_path_);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return out;
  }
  std::array<char, 4096> buf{};
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) {
    out.append(buf.data(), n);
  }
  ::pclose(pipe);
  // Trimming lets callers compare or parse the text directly, but makes this function unfit for
  // binary output.
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
    out.pop_back();
  }
  return out;
}

std::optional<std::string> wait_for_window(std::string_view title,
                                           std::chrono::milliseconds timeout) {
  std::optional<std::string> id;
  eventually(
      [&] {
        std::string found =
            run("xdotool search --onlyvisible --name '" + std::string(title) + "' 2>/dev/null");
        // The search prints one id per line when several windows match; the first is kept.
        if (auto nl = found.find('\n'); nl != std::string::npos) {
          found.resize(nl);
        }
        if (!found.empty()) {
          id = found;
        }
        return id.has_value();
      },
      timeout);
  return id;
}

Geometry window_geometry(const std::string& window) {
  Geometry g;
  std::istringstream in(run("xdotool getwindowgeometry --shell " + window));
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    // Only KEY=value lines count; a field that is not printed stays 0.
    if (eq == std::string::npos)
      continue;
    const std::string key = line.substr(0, eq);
    const int value = std::stoi(line.substr(eq + 1));
    if (key == "X")
      g.x = value;
    if (key == "Y")
      g.y = value;
    if (key == "WIDTH")
      g.width = value;
    if (key == "HEIGHT")
      g.height = value;
  }
  return g;
}

Geometry screen_geometry() {
  Geometry g;
  std::istringstream in(run("xdotool getdisplaygeometry"));
  in >> g.width >> g.height;
  return g;
}

std::string screen_pixel(int x, int y) {
  // ImageMagick prints a comment line, then e.g. "0,0: (2570,2570,3855)  #0A0A0F  srgb(10,10,15)"
  // with 16-bit channels in the parentheses; a grey pixel has one channel.
  const std::string text = run("import -silent -window root -crop 1x1+" + std::to_string(x) + "+" +
                               std::to_string(y) + " txt:- 2>/dev/null");
  // Starting at the first newline skips the header line. Without a newline the search finds
  // nothing and the result is empty.
  const auto at = text.find(": (", text.find('\n'));
  if (at == std::string::npos) {
    return {};
  }
  int r = 0, g = 0, b = 0;
  const int n = std::sscanf(text.c_str() + at, ": (%d,%d,%d)", &r, &g, &b);
  if (n == 1) {
    g = b = r;
  } else if (n != 3) {
    return {};
  }
  // 257 maps 16 bits to 8 exactly, as 65535 / 257 = 255. The example above gives 2570 / 257 = 10
  // and 3855 / 257 = 15, hence "0a0a0f".
  r /= 257;
  g /= 257;
  b /= 257;
  char hex[7];
  std::snprintf(hex, sizeof hex, "%02x%02x%02x", r, g, b);
  return hex;
}

// Reads raw bytes itself because run() would strip trailing bytes equal to a newline or space.
Pixels screen_area(const Geometry& area) {
  Pixels out;
  const std::string command = "import -silent -window root -crop " + std::to_string(area.width) +
                              "x" + std::to_string(area.height) + "+" + std::to_string(area.x) +
                              "+" + std::to_string(area.y) + " -depth 8 rgb:- 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return out;
  }
  std::string bytes;
  std::array<char, 65536> buf{};
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) {
    bytes.append(buf.data(), n);
  }
  ::pclose(pipe);
  // Three bytes per pixel, so a 2x1 area must give 6. Any other size, as when the area reaches
  // past the screen, returns an empty Pixels with width 0.
  if (bytes.size() != static_cast<std::size_t>(area.width) * area.height * 3) {
    return out;
  }
  out.width = area.width;
  out.height = area.height;
  out.rgb.reserve(bytes.size() / 3);
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
    // Going through unsigned char keeps bytes above 0x7f from being sign-extended over the other
    // channels. Bytes 0a, 0a, 0f become 0x0a0a0f.
    out.rgb.push_back(static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                      static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                      static_cast<unsigned char>(bytes[i + 2]));
  }
  return out;
}

double contrast_ratio(std::uint32_t a, std::uint32_t b) {
  const auto luminance = [](std::uint32_t rgb) {
    const auto channel = [](std::uint32_t v) {
      const double c = static_cast<double>(v & 0xff) / 255.0;
      // Undoes the sRGB curve, since luminance is a weighted sum of linear light.
      return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  // Lighter over darker, so the order of arguments does not matter. Black and white give 1.05 /
  // 0.05 = 21, equal colours 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void close_window(std::string_view title) {
  // Only sends the request; wait_exit() tells whether the client then ended.
  run("wmctrl -c '" + std::string(title) + "'");
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    // Checked before the clock, so even a zero timeout tests the condition once. A call can
    // overrun its timeout by one 50 ms sleep plus the time the condition takes.
    if (condition()) {
      return true;
    }
    if (Clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(50ms);
  }
}

}  // namespace zarvo::testing
