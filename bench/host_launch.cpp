/*
 * Starts the programs a launch benchmark compares, each in a controlled setting, and measures them
 * from outside. A page service hands out the test page and notes when it reports its first paint
 * or a result, while an X server and a session bus are started as child processes that announce
 * their address over a pipe. A host is then forked with a cleaned environment, a home folder of
 * its own and, where its entry asks for it, a private view of the system's certificate bundle. Its
 * process tree, orphans included, is what memory and processor time are summed over and what is
 * ended at destruction. The page service has to be reset between launches, since it keeps the
 * first paint it hears of.
 */
#include "host_launch.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <stdexcept>

#include "support/processes.h"
#include "support/tls.h"

extern char** environ;

namespace zarvo::bench {
namespace {

using testing::read_file;

// Reads what a child writes to the pipe up to the first newline.
std::string read_line(int fd) {
  std::string line;
  char c = 0;
  // Reads one byte at a time so that nothing after the newline is taken from the pipe. End of file
  // or an error also ends the loop, and an empty result is how the caller learns that the child
  // ended without a word.
  while (::read(fd, &c, 1) == 1 && c != '\n') {
    line.push_back(c);
  }
  return line;
}

// Meant for the child after a fork. The pointer arrays borrow from argv and env, which stay alive
// because exec replaces the process. A return from execvpe means failure; _exit then leaves
// without flushing stdio buffers copied from the parent. The program is looked up in the caller's
// PATH, not in the one in env.
[[noreturn]] void exec_or_die(const std::vector<std::string>& argv,
                              const std::vector<std::string>& env) {
  std::vector<char*> args;
  for (const auto& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) {
    envp.push_back(const_cast<char*>(e.c_str()));
  }
  envp.push_back(nullptr);
  ::execvpe(args[0], args.data(), envp.data());
  std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
  ::_exit(127);
}

std::vector<std::string> current_env() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    env.emplace_back(*e);
  }
  return env;
}

// A child of the benchmark ends with it, also when the benchmark is interrupted.
void end_with_parent() {
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

void quiet_stdio(const char* err_path) {
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, 0);
  ::dup2(null, 1);
  // Without a path, stderr goes to /dev/null as well; with one, the file is emptied first, so it
  // holds the output of a single run.
  const int err = err_path != nullptr ? ::open(err_path, O_WRONLY | O_CREAT | O_TRUNC, 0600) : null;
  ::dup2(err, 2);
}

// Starts a server that tells where it can be reached in one line on a pipe, whose descriptor its
// command line names (`argv_for` gets the number), and waits for that line. Sets `pid` and
// returns the line; throws when the server ends without saying it.
std::string start_announcing(
    pid_t& pid, const std::function<std::vector<std::string>(const std::string& fd)>& argv_for) {
  // The pipe is made without close-on-exec, so the write end keeps its number in the started
  // program, which is what lets the command line name it.
  int fds[2];
  if (::pipe(fds) != 0) {
    throw std::runtime_error("pipe");
  }
  const std::vector<std::string> argv = argv_for(std::to_string(fds[1]));
  pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    end_with_parent();
    quiet_stdio(nullptr);
    exec_or_die(argv, current_env());
  }
  ::close(fds[1]);
  // Blocks until the line or end of file arrives. End of file can come only because the parent has
  // closed its own copy of the write end; with that open, a server that died early would leave
  // this read waiting forever.
  std::string line = read_line(fds[0]);
  ::close(fds[0]);
  if (line.empty()) {
    throw std::runtime_error(argv[0] + " did not start");
  }
  return line;
}

bool alive(pid_t pid) {
  // Signal 0 delivers nothing and just tests that the process exists. A zombie still exists, so a
  // child that has ended counts as alive until it is reaped.
  return ::kill(pid, 0) == 0;
}

// Ends the processes by id: politely first, then for good.
void end_processes(const std::vector<pid_t>& pids) {
  for (pid_t p : pids) {
    ::kill(p, SIGTERM);
  }
  wait_until(
      [&] {
        // Reaping comes before the check because of zombies: without it, children that ended at
        // once would use up the full 3 seconds. The -1 takes any finished child of this process,
        // not just those listed, so exit statuses wanted elsewhere must be collected before this
        // runs.
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        return std::none_of(pids.begin(), pids.end(), alive);
      },
      std::chrono::seconds(3));
  for (pid_t p : pids) {
    if (alive(p)) {
      ::kill(p, SIGKILL);
    }
  }
  // Waits for listed children that were just killed; for a process already reaped, or not a child
  // of this one, waitpid returns at once with an error.
  for (pid_t p : pids) {
    ::waitpid(p, nullptr, 0);
  }
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

void write_text(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY);
  if (fd >= 0) {
    [[maybe_unused]] auto n = ::write(fd, text.data(), text.size());
    ::close(fd);
  }
}

// A mount namespace of the calling process's own; without root, inside a user namespace that
// maps the user onto itself.
bool private_mounts() {
  // Succeeds when the process has the privilege to make mount namespaces; otherwise the user
  // namespace below provides it.
  if (::unshare(CLONE_NEWNS) == 0) {
    return true;
  }
  // The ids are read before entering the user namespace, where they show as the overflow id until
  // a mapping is written.
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    return false;
  }
  // The kernel refuses a gid_map from an unprivileged process until setgroups is denied, so this
  // write comes first. For user 1000 the uid map reads "1000 1000 1": one id, mapped to itself.
  write_text("/proc/self/setgroups", "deny");
  write_text("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
  write_text("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
  return true;
}

}  // namespace

// --- page service ----------------------------------------------------------------------------

PageService::PageService(int port) : server_(testing::Transport::kDemoCertificate, port) {
  // Handlers run on the server's threads while the benchmark sets and reads the same fields, hence
  // the lock in each. The routes are registered before the server starts.
  auto& routes = server_.routes();
  routes.Get("/", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    res.set_header("Cache-Control", "no-store");
    // These two headers together make the page cross-origin isolated, which browsers require for
    // features such as SharedArrayBuffer.
    if (isolation_ == Isolation::kCrossOriginIsolated) {
      res.set_header("Cross-Origin-Opener-Policy", "same-origin");
      res.set_header("Cross-Origin-Embedder-Policy", "require-corp");
    }
    res.set_content(page_, "text/html; charset=utf-8");
  });
  routes.Get("/painted", [this](const httplib::Request&, httplib::Response& res) {
    // The time is taken before the lock, so waiting for the mutex does not count as paint time.
    // Later reports are ignored until reset, whereas a later result replaces the earlier one.
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    if (!painted_) {
      painted_ = now;
    }
    res.status = 204;
  });
  routes.Post("/result", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    result_ = req.body;
    res.status = 204;
  });
  server_.start();
}

void PageService::set_page(std::string html, Isolation isolation) {
  std::lock_guard lock(mutex_);
  page_ = std::move(html);
  isolation_ = isolation;
}

void PageService::reset() {
  std::lock_guard lock(mutex_);
  painted_.reset();
  result_.reset();
}

std::optional<Clock::time_point> PageService::painted() const {
  std::lock_guard lock(mutex_);
  return painted_;
}

std::optional<std::string> PageService::result() const {
  std::lock_guard lock(mutex_);
  return result_;
}

// Animation callbacks run before their frame is painted, so the request is sent from the second
// one, when the first frame has been through rendering. The path is relative, so the report goes
// to whichever server delivered the page.
std::string first_paint_page() {
  return R"(<!doctype html>
<html lang="ko"><head><meta charset="utf-8"><title>ZARVO TV</title>
<meta name="viewport" content="width=device-width">
<style>
  html, body { margin: 0; height: 100%; background: #0a0a0f; color: #e8e8f0;
               font: 24px sans-serif; }
  header { padding: 24px 32px; background: #1b1b2a; font-weight: bold; }
  ul { display: grid; grid-template-columns: repeat(4, 1fr); gap: 16px; padding: 32px;
       list-style: none; margin: 0; }
  li { height: 120px; border-radius: 8px; background: linear-gradient(#2a2a40, #15151f);
       padding: 12px; }
</style></head>
<body><header>ZARVO TV · 실시간 방송</header>
<ul><li>KBS 1TV</li><li>MBC</li><li>SBS</li><li>EBS</li>
    <li>라디오</li><li>팟캐스트</li><li>뉴스</li><li>스포츠</li></ul>
<script>
  requestAnimationFrame(() => requestAnimationFrame(() => fetch('/painted')));
</script></body></html>
)";
}

// --- X server and session bus ----------------------------------------------------------------

XServer::XServer() {
  // With -displayfd the server picks a free display number itself and writes it once it is ready,
  // so several can run side by side. A line of "7" becomes display ":7".
  const std::string number = start_announcing(pid_, [](const std::string& fd) {
    return std::vector<std::string>{"Xvfb", "-displayfd",   fd,          "-screen",
                                    "0",    "1600x1000x24", "-nolisten", "tcp"};
  });
  display_ = ":" + number;
}

XServer::~XServer() {
  end_processes({pid_});
}

SessionBus::SessionBus() {
  address_ = start_announcing(pid_, [](const std::string& fd) {
    // Staying in the foreground keeps the forked pid that of the daemon, which the destructor
    // needs to end it.
    return std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                    "--print-address=" + fd};
  });
}

SessionBus::~SessionBus() {
  end_processes({pid_});
}

// --- hosts -----------------------------------------------------------------------------------

std::optional<HostEntry> chromium_app(const std::string& url, Autoplay autoplay) {
  const std::string chromium = find_program("chromium");
  if (chromium.empty()) {
    std::printf("chromium is not installed (scripts/setup bench): it is left out\n");
    return std::nullopt;
  }
  // The certificate is dealt with by a flag below, so no bundle has to be mounted for this host.
  // The {home} in the profile path is filled in by HostProcess, which gives every launch an empty
  // profile.
  HostEntry c{"chromium --app", {chromium, "--app=" + url}, Trust::kHostHandles, {}};
  for (const char* flag :
       {"--no-first-run", "--disable-background-networking", "--disable-component-update",
        "--disable-sync", "--user-data-dir={home}/chromium", "--window-size=1280,800",
        "--ignore-certificate-errors"}) {
    c.argv.emplace_back(flag);
  }
  if (autoplay == Autoplay::kWithSound) {
    c.argv.emplace_back("--autoplay-policy=no-user-gesture-required");
  }
  // Chromium refuses to start as root with its sandbox on.
  if (::geteuid() == 0) {
    c.argv.emplace_back("--no-sandbox");
  }
  return c;
}

HostProcess::HostProcess(const HostEntry& entry, const fs::path& ca_bundle, const SessionBus& bus) {
  std::vector<std::string> env;
  for (auto& e : current_env()) {
    // Inherited values are dropped so that the host cannot reach the user's own display, bus or
    // settings. Replacements are added below; with no Wayland variable left, toolkits turn to the
    // X display.
    if (e.starts_with("HOME=") || e.starts_with("DISPLAY=") || e.starts_with("XDG_") ||
        e.starts_with("WAYLAND_DISPLAY=") || e.starts_with("DBUS_SESSION_BUS_ADDRESS=") ||
        e.starts_with("LD_PRELOAD=")) {
      continue;
    }
    env.push_back(std::move(e));
  }
  env.push_back("HOME=" + home_.path().string());
  env.push_back("DISPLAY=" + x_.display());
  env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address());
  env.insert(env.end(), entry.extra_env.begin(), entry.extra_env.end());
  const std::string err_path = (home_.path() / "stderr.txt").string();
  std::vector<std::string> argv = entry.argv;
  for (auto& arg : argv) {
    // Replaces the first {home} in an argument; 6 is the length of that placeholder.
    if (const auto at = arg.find("{home}"); at != std::string::npos) {
      arg.replace(at, 6, home_.path().string());
    }
  }

  // Taken before the fork, so the launch time includes process creation, the mounts and exec.
  started_ = Clock::now();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setpgid(0, 0);
    end_with_parent();
    if (entry.trust == Trust::kSystemBundle) {
      // Mounts are made private first, so that the bind mount over the system's bundle does not
      // spread to the rest of the machine. The host's own children inherit this view. This runs
      // before stdio is redirected, so a failure is still reported on the benchmark's stderr.
      if (!private_mounts() || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount(ca_bundle.c_str(), "/etc/ssl/certs/ca-certificates.crt", nullptr, MS_BIND,
                  nullptr) != 0) {
        std::fprintf(stderr, "cannot place the test CA: %s\n", std::strerror(errno));
        ::_exit(126);
      }
    }
    quiet_stdio(err_path.c_str());
    exec_or_die(argv, env);
  }
}

std::vector<pid_t> HostProcess::tree() const {
  // Orphans of the tree were adopted by this process (a subreaper): they are the host's too.
  // Hosts that run side by side are told apart by the home folder in their environment, which
  // every process of a host inherits, also one that leaves the host's session (a browser's crash
  // handler does).
  const std::string own_home = "HOME=" + home_.path().string();
  const auto is_ours = [&](pid_t pid) {
    return std::ranges::count(testing::process_environment(pid), own_home) > 0;
  };
  // Starts from what still hangs below the first process, then adds the subtree of each adopted
  // orphan with this host's home. The check against pids keeps a process from being counted twice.
  std::vector<pid_t> pids = testing::process_tree(pid_);
  for (const auto& [pid, parent] : testing::process_parents()) {
    if (parent == ::getpid() && pid != pid_ && is_ours(pid) &&
        std::find(pids.begin(), pids.end(), pid) == pids.end()) {
      for (pid_t p : testing::process_tree(pid)) {
        pids.push_back(p);
      }
    }
  }
  return pids;
}

HostProcess::~HostProcess() {
  // The tree is gathered before any signal is sent, while parent links are intact. The home folder
  // and the X server are members, so they outlast the processes that use them.
  end_processes(tree());
}

std::string HostProcess::stderr_text() const {
  return read_file(home_.path() / "stderr.txt");
}

// PSS divides a shared page among the processes that map it, so the sum over a tree does not count
// it repeatedly: 300 KiB shared by three processes adds 100 for each.
TreeMemory tree_memory(const std::vector<pid_t>& pids) {
  TreeMemory total;
  for (pid_t p : pids) {
    std::istringstream in(read_file("/proc/" + std::to_string(p) + "/smaps_rollup"));
    std::string line;
    while (std::getline(in, line)) {
      // stol skips the padding and stops at the unit, so "Pss:    1234 kB" gives 1234. The colon
      // in the prefix below keeps Pss_Anon and its siblings out of the total.
      const auto value = [&] { return std::stol(line.substr(line.find(':') + 1)); };
      if (line.starts_with("Pss:")) {
        total.pss_kib += value();
      } else if (line.starts_with("Pss_Anon:")) {
        total.pss_anon_kib += value();
      }
    }
  }
  return total;
}

double tree_cpu_ms(const std::vector<pid_t>& pids) {
  long ticks = 0;
  for (pid_t p : pids) {
    // utime, stime, cutime and cstime are fields 14 to 17; the fields given start at the 3rd.
    const auto fields = testing::stat_fields(p);
    // Fields 14 to 17 are at indexes 11 to 14. The last two hold the time of children already
    // waited for, so helpers that have ended still count. At 100 ticks a second, 250 ticks make
    // 2500 ms.
    for (std::size_t field = 14; field <= 17 && field - 3 < fields.size(); ++field) {
      ticks += std::stol(fields[field - 3]);
    }
  }
  return static_cast<double>(ticks) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

fs::path bundle_with_demo_ca(const fs::path& dir) {
  const fs::path out = dir / "ca-bundle.pem";
  // The newline keeps the first certificate of the test CA from being joined to the last line of a
  // bundle that lacks a final one.
  testing::write_file(out, read_file("/etc/ssl/certs/ca-certificates.crt") + "\n" +
                               read_file(testing::demo_tls_dir() / "ca.pem"));
  return out;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  // The condition is tested before the clock, so it is checked at least once even with a timeout
  // of zero. A result may be noticed about 2 ms late.
  while (!done()) {
    if (Clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

double median(std::vector<double> v) {
  return percentile(std::move(v), 0.5);
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) {
    return NAN;
  }
  std::sort(v.begin(), v.end());
  // Nearest rank, without interpolation: for p = 0.5, five values give index 2, the middle one,
  // and four give index 1, the lower of the two in the middle. An empty input has returned NAN
  // above, so size() - 1 cannot wrap.
  const auto i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)];
}

std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // A variable that is set but empty counts as not set.
  return v != nullptr && *v != '\0' ? v : fallback;
}

std::string find_program(const std::string& name) {
  // Looks in these fixed folders in order, whatever PATH says, and returns the first executable
  // match or an empty string.
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    if (::access((dir + name).c_str(), X_OK) == 0) {
      return dir + name;
    }
  }
  return {};
}

std::string load_average() {
  std::istringstream in(read_file("/proc/loadavg"));
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace zarvo::bench
