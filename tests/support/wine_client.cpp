#include "support/wine_client.h"

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "support/files.h"
#include "support/tools.h"
#include "support/wait.h"

namespace zarvo::testing {

namespace fs = std::filesystem;

fs::path env_path(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? fs::path() : fs::path(value);
}

std::string windows_path(const fs::path& path) {
  std::string out = "Z:" + fs::absolute(path).lexically_normal().string();
  for (char& c : out) {
    if (c == '/') {
      c = '\\';
    }
  }
  return out;
}

WineClient::WineClient(Options options)
    : options_(std::move(options)),
      log_(options_.work_folder / "log.jsonl"),
      control_(options_.work_folder / "control.jsonl") {
  fs::create_directories(options_.work_folder);
  // Both exist before the program starts: the test reads one and appends to the other at once.
  write_file(log_, "");
  write_file(control_, "");

  EnvChanges set = {
      {"WINEDEBUG", "-all"},
      // No downloads of the .NET runtime or the browser engine that a fresh prefix would ask for.
      {"WINEDLLOVERRIDES", "mscoree,mshtml="},
      {"ZARVO_STANDIN_LOG", windows_path(log_)},
      {"ZARVO_STANDIN_CONTROL", windows_path(control_)},
  };
  if (!options_.runtime_folder.empty()) {
    set.emplace_back("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", windows_path(options_.runtime_folder));
  }
  set.insert(set.end(), options_.environment.begin(), options_.environment.end());

  std::vector<std::string> argv = {"wine", options_.program.string()};
  argv.insert(argv.end(), options_.arguments.begin(), options_.arguments.end());
  const int spawned = child_.start(std::move(argv), changed_environment(set),
                                   {.in = "/dev/null",
                                    .out = options_.work_folder / "stdout.txt",
                                    .err = options_.work_folder / "stderr.txt"});
  if (spawned != 0) {
    throw std::runtime_error("cannot start wine: " + std::to_string(spawned));
  }
}

WineClient::~WineClient() {
  stop();
}

void WineClient::stop() {
  if (!running()) {
    return;
  }
  child_.kill();
  if (wait_exit(10s)) {
    return;
  }
  // The process is stuck in the Wine server; ending the server ends every process of the
  // prefix, which the Wine tests hold for themselves alone.
  // Whatever it answers, the wait below ends once the server is gone.
  static_cast<void>(run_status({"wineserver", "-k"}));
  child_.wait();
}

std::vector<nlohmann::json> WineClient::records() const {
  std::vector<nlohmann::json> out;
  const std::string text = read_file(log_);
  std::size_t start = 0;
  // A line without its newline is still being written.
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    const std::string line = text.substr(start, end - start);
    nlohmann::json value = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    out.push_back(value.is_discarded() ? nlohmann::json(line) : std::move(value));
  }
  return out;
}

std::optional<WineClient::Record> WineClient::wait_for(const Predicate& matches,
                                                       std::chrono::milliseconds timeout,
                                                       std::size_t from) const {
  std::optional<Record> found;
  eventually(
      [&] {
        const auto all = records();
        for (std::size_t i = from; i < all.size(); ++i) {
          if (matches(all[i])) {
            found = Record{i, all[i]};
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

void WineClient::send(const nlohmann::json& command) const {
  send_all({command});
}

void WineClient::send_all(const std::vector<nlohmann::json>& commands) const {
  // One write of whole lines, so that the stand-in never reads half a command as complete.
  std::string line;
  for (const auto& command : commands) {
    line += command.dump() + "\n";
  }
  const int fd = ::open(control_.c_str(), O_WRONLY | O_APPEND);
  if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    if (fd >= 0) {
      ::close(fd);
    }
    throw std::runtime_error("cannot append to " + control_.string());
  }
  ::close(fd);
}

std::string WineClient::stdout_text() const {
  return read_file(options_.work_folder / "stdout.txt");
}

std::string WineClient::stderr_text() const {
  return read_file(options_.work_folder / "stderr.txt");
}

WineClient::Predicate event_is(std::string event, nlohmann::json fields) {
  return [event = std::move(event), fields = std::move(fields)](const nlohmann::json& record) {
    if (!record.is_object() || record.value("event", "") != event) {
      return false;
    }
    for (const auto& [key, value] : fields.items()) {
      if (!record.contains(key) || record[key] != value) {
        return false;
      }
    }
    return true;
  };
}

}  // namespace zarvo::testing
