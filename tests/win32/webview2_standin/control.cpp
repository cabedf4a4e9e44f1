/*
 * Lets a test steer a page by appending lines to a text file. A repeating task on the UI thread
 * asks ControlFile for newly completed lines, parses each as JSON and hands objects to
 * run_command, which finds the newest open web view and lets run_on choose the action by the
 * command's "do" text. The reader's position and the busy flag live in the task and carry over
 * from one tick to the next. Commands that cannot be carried out end up as "badCommand" or
 * "noWebView" records.
 */
#include "control.h"

#include <windows.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "record.h"
#include "text.h"
#include "webview.h"

namespace zarvo::standin {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The complete lines added to the file since the last call. The file is opened anew each time
// and shared every way, so that the test can append to it, or make it late.
class ControlFile {
 public:
  explicit ControlFile(std::wstring path) : path_(std::move(path)) {}

  std::vector<std::string> new_lines() {
    std::vector<std::string> lines;
    const HANDLE file = ::CreateFileW(path_.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      // A file that cannot be opened now gives no lines and leaves read_ as it was, so the next
      // call tries again from the same place.
      return lines;
    }
    // read_ counts the bytes consumed so far: after 20 bytes the next call starts at offset 20,
    // and no command runs twice. The file must only grow, since in a shortened one this offset
    // lies beyond the end and nothing is read.
    LARGE_INTEGER at{};
    at.QuadPart = read_;
    ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD got = 0;
    // A successful read of 0 bytes marks the end of the file.
    while (::ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
      read_ += got;
      pending_.append(buffer, got);
    }
    ::CloseHandle(file);
    // If pending_ holds one full line and the start of a second, the first is taken out and the
    // rest waits here until its newline arrives in a later call.
    for (std::size_t end = pending_.find('\n'); end != std::string::npos;
         end = pending_.find('\n')) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      // The bytes come untranslated, so a line ending in CR LF still carries its CR. Blank lines
      // are dropped.
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      if (!line.empty()) {
        lines.push_back(std::move(line));
      }
    }
    return lines;
  }

 private:
  std::wstring path_;
  LONGLONG read_ = 0;
  std::string pending_;  // a line still being written
};

// A missing field and one of another type both give an empty text instead of an exception, so a
// command without "do" ends as "unknown".
std::string text_of(const json& command, const char* name) {
  const auto it = command.find(name);
  return it != command.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Optional fields are read with value() and its default, required ones with at(). A missing
// required field, or a wrong type in either, throws a json exception for run_command to record;
// arguments are evaluated first, so the view has not been called by then.
void run_on(WebView& view, const json& command) {
  const std::string action = text_of(command, "do");
  if (action == "message") {
    const std::string source = text_of(command, "source");
    if (const auto text = command.find("string"); text != command.end() && text->is_string()) {
      // The JSON form of a string message is the string as a JSON literal.
      view.page_posts_message(source, json(text->get<std::string>()).dump(),
                              text->get<std::string>());
    } else if (const auto value = command.find("json"); value != command.end()) {
      // A text under "json" is passed on as it stands, anything else is serialized: the object
      // {"a":1} and the text "{\"a\":1}" both arrive as {"a":1}. No plain string goes with it.
      // When a command has both, a valid "string" wins over "json".
      view.page_posts_message(
          source, value->is_string() ? value->get<std::string>() : value->dump(), std::nullopt);
    } else {
      record("badCommand", {{"command", command}, {"why", "a message needs string or json"}});
    }
  } else if (action == "close") {
    view.page_closes();
  } else if (action == "fullscreen") {
    view.page_sets_fullscreen(command.value("on", false));
  } else if (action == "request") {
    view.page_requests(
        text_of(command, "uri"), command.value("method", std::string("GET")),
        static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(
            command.value("context", static_cast<int>(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT))),
        static_cast<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS>(command.value(
            "sourceKind",
            static_cast<int>(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT))),
        WebView::RequestFaults{.failed_responses = command.value("failResponses", 0),
                               .request_fails = command.value("failRequest", false)});
  } else if (action == "certificate") {
    std::vector<std::string> chain;
    for (const auto& pem : command.value("chain", json::array())) {
      chain.push_back(pem.get<std::string>());
    }
    view.page_meets_certificate(text_of(command, "uri"), text_of(command, "pem"), chain);
  } else if (action == "frame") {
    view.page_creates_frame(text_of(command, "uri"));
  } else if (action == "navigate") {
    view.page_navigates(text_of(command, "uri"));
  } else if (action == "processFailed") {
    // Two kinds take routes of their own because they need other data: the browser's exit an order
    // of events, the hanging renderer a duration. The others share a reason and an exit code.
    const auto kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(command.at("kind").get<int>());
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
      view.page_crashes_browser(command.value("exitedFirst", false));
    } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
      view.page_hangs(std::chrono::milliseconds(command.at("ms").get<int>()));
    } else {
      view.page_process_fails(
          kind,
          static_cast<COREWEBVIEW2_PROCESS_FAILED_REASON>(command.value(
              "reason", static_cast<int>(COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED))),
          command.value("exitCode", 1));
    }
  } else if (action == "key") {
    view.page_presses_key(command.at("key").get<UINT>(), command.value("ctrl", false));
  } else {
    record("badCommand", {{"command", command}, {"why", "unknown"}});
  }
}

void run_command(const json& command) {
  record("command", {{"command", command}});
  // The reference is held until the command is done, so the view outlives a command that closes
  // it.
  const ComPtr<WebView> view = WebView::newest_open();
  if (!view) {
    record("noWebView", {{"command", command}});
    return;
  }
  try {
    run_on(*view.get(), command);
  } catch (const json::exception& error) {
    record("badCommand", {{"command", command}, {"why", error.what()}});
  }
}

}  // namespace

void start_control(UiThread& ui) {
  static bool started = false;
  const wchar_t* path = _wgetenv(L"ZARVO_STANDIN_CONTROL");
  if (started || path == nullptr || *path == L'\0') {
    return;
  }
  // Set only once a path is found, so a call made without the variable does not use up the one
  // start.
  started = true;
  // The task shares ownership of the reader and the flag, since both must outlive this function;
  // copies of the task would still share one file position.
  auto file = std::make_shared<ControlFile>(path);
  // A handler that runs a message loop of its own (a dialog) lets the timer fire again inside
  // the command: the next command waits until this one is done.
  auto busy = std::make_shared<bool>(false);
  ui.every(50ms, [file, busy] {
    // Skipping loses nothing: the outer run still holds its remaining lines, and newer ones stay
    // in the file for a later tick.
    if (*busy) {
      return;
    }
    *busy = true;
    for (const std::string& line : file->new_lines()) {
      // With exceptions off, unreadable text gives a discarded value that is no object, so it
      // meets valid JSON of another kind, such as [1], in the else branch.
      const json command = json::parse(line, nullptr, /*allow_exceptions=*/false);
      if (command.is_object()) {
        run_command(command);
      } else {
        record("badCommand", {{"line", line}, {"why", "not a JSON object"}});
      }
    }
    *busy = false;
  });
}

}  // namespace zarvo::standin
