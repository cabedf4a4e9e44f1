#pragma once

// Hosts the real main window and web view in the test process, with the program's bridge and
// helper scripts, and drives the page from native code.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "access/bridge.h"
#include "shell/app_state.h"

namespace zarvo::access::testing {

// Runs the main loop until the condition holds or the time is up; false on time-out.
bool run_until(const std::function<bool()>& done, int timeout_ms = 20000);

// Runs the main loop for a while.
void run_for(int ms);

struct Recorded {
  std::string cmd;
  nlohmann::json args;
};

class PageHost {
 public:
  // page_key: the key written into the page's bridge; empty for the run's own key. prelude: a
  // script run in every page just before the bridge's own.
  explicit PageHost(std::string page_key = {}, const std::string& prelude = {});
  // The window stays open until the process ends (the last one closing would end the shell's
  // main loop), with its state; messages from its pages are dropped from then on.
  ~PageHost();
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  // Loads a URL and waits for it to finish; false when it failed.
  bool load(const std::string& url);

  // Runs the body of an async function in the page and returns its result as text.
  std::string call(const std::string& body, int timeout_ms = 20000);

  // The calls that reached the native bridge (key not kept).
  std::vector<Recorded> recorded();
  void clear_recorded();
  void set_recording(bool on) { recording_ = on; }

  int open_url_calls() const { return *open_url_calls_; }
  Bridge& bridge() { return *bridge_; }
  // Where the bridge's diagnostic lines go: to standard error as the program writes them, until
  // set. Called on the main thread, as the bridge is.
  void set_diagnostics(DiagnosticSink sink) { diagnostics_ = std::move(sink); }
  shell::AppHandle handle() const { return shell::AppHandle(state_); }
  WebKitWebView* view() const { return view_; }

 private:
  std::shared_ptr<shell::AppState> state_;
  std::shared_ptr<Bridge> bridge_;
  DiagnosticSink diagnostics_;
  WebKitWebView* view_ = nullptr;
  std::shared_ptr<int> open_url_calls_ = std::make_shared<int>(0);
  std::mutex mutex_;
  std::vector<Recorded> recorded_;
  bool recording_ = true;
};

// A script expression that posts the value of `expression` the way the page's bridge hands a
// call to the shell, bypassing the bridge, and gives a promise of the answer envelope's text.
std::string raw_post(const std::string& expression);

// The remote test page's origin, https on 127.0.0.1 with the build's demo certificate. Every
// path is a blank page; "/slow" is one that takes three seconds to come.
std::string remote_origin();

// Resident memory of the engine's web processes that are children of this one.
std::size_t web_process_kib();

}  // namespace zarvo::access::testing
