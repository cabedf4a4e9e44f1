#pragma once

// A Windows program run under Wine for a test, with the web view stand-in as its runtime: the
// real loader beside the program finds the stand-in through WEBVIEW2_BROWSER_EXECUTABLE_FOLDER,
// the stand-in appends its records (JSON, one a line) to a log file and runs the commands a test
// appends to a control file. The program's standard output and error go to files beside them.
//
// Wine's own settings are the Windows tests' (WINEDEBUG=-all, no downloads of Mono or Gecko); the
// prefix is the caller's WINEPREFIX.

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"

namespace zarvo::testing {

// A Unix path as programs under Wine see it: on drive Z:, the root, with backslashes.
std::string windows_path(const std::filesystem::path& path);

// A folder the test's environment names (WINEPREFIX, ZARVO_WIN_BIN, ...); empty when unset.
std::filesystem::path env_path(const char* name);

class WineClient {
 public:
  struct Options {
    std::filesystem::path program;  // the .exe
    std::vector<std::string> arguments;
    std::filesystem::path runtime_folder;  // the stand-in's runtime folder (a Unix path)
    std::filesystem::path work_folder;     // log, control file and outputs go here
    std::vector<std::pair<std::string, std::string>> environment;  // more variables
  };

  // One line of the log, with its place in it.
  struct Record {
    std::size_t line = 0;
    nlohmann::json value;
  };
  using Predicate = std::function<bool(const nlohmann::json&)>;

  // Starts the program; throws when it cannot be started.
  explicit WineClient(Options options);
  // Kills a program still running; when that does not end it, the prefix's Wine server.
  ~WineClient();
  WineClient(const WineClient&) = delete;
  WineClient& operator=(const WineClient&) = delete;

  // Every complete record written so far, in order. A line that is no JSON is kept as a string.
  std::vector<nlohmann::json> records() const;
  // The first record from line `from` on that matches, as soon as it is written; none when the
  // timeout passes first.
  std::optional<Record> wait_for(const Predicate& matches, std::chrono::milliseconds timeout,
                                 std::size_t from = 0) const;
  // Appends one command for the stand-in, as a single line.
  void send(const nlohmann::json& command) const;
  // Appends commands in one write, so that the stand-in runs them one right after the other,
  // with nothing of the program's in between but what they cause.
  void send_all(const std::vector<nlohmann::json>& commands) const;

  // The exit status (or -signal) once the program has ended, within the timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
    return child_.wait_exit(timeout);
  }
  bool running() { return child_.running(); }
  std::string stdout_text() const;
  std::string stderr_text() const;

  const std::filesystem::path& log_path() const { return log_; }

 private:
  void stop();

  Options options_;
  std::filesystem::path log_;
  std::filesystem::path control_;
  ChildProcess child_;
};

// A predicate for records of one event, with some fields equal to the given values.
WineClient::Predicate event_is(std::string event, nlohmann::json fields = nlohmann::json::object());

}  // namespace zarvo::testing
