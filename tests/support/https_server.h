#pragma once

// The in-process service of the tests and benchmarks: cpp-httplib on 127.0.0.1, over TLS with
// one of the certificates of support/tls.h or plain http, noting every request it answers.

#include <httplib.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/wait.h"

namespace zarvo::testing {

enum class Transport {
  kHttps,            // a leaf of the test CA, for 127.0.0.1 and localhost
  kDemoCertificate,  // the build's demo certificate, which the demo and test clients trust
  kOtherHost,        // a leaf of the test CA for another host name
  kUntrusted,        // self-signed, for 127.0.0.1 and localhost
  kExpired,          // a leaf of the test CA for 127.0.0.1 and localhost, expired in 2020
  kPlainHttp,
};

// One request as the server saw it.
struct SeenRequest {
  Clock::time_point at;
  std::string method;
  std::string path;
  std::string query;
  httplib::Headers headers;
};

class TestServer {
 public:
  // A port of 0 takes a free one when the server starts.
  explicit TestServer(Transport transport = Transport::kHttps, int port = 0);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Routes go here before `start()`.
  httplib::Server& routes() { return *server_; }
  // Binds and serves on a thread of its own until the server goes; throws when the port cannot
  // be had.
  void start();
  int port() const { return port_; }
  // "https://127.0.0.1:PORT", or http for a plain server.
  std::string origin() const;
  std::string url(std::string_view path) const;

  std::vector<SeenRequest> requests() const;
  std::vector<SeenRequest> requests_to(std::string_view path_prefix) const;
  std::vector<SeenRequest> requests_at(std::string_view path) const;
  // Waits until a request for the path prefix has arrived; the first one.
  std::optional<SeenRequest> wait_for(std::string_view path_prefix,
                                      std::chrono::milliseconds timeout) const;

  // Test pages tell what happened to them by fetching "/report?KEY=VALUE"; this answers them.
  void take_reports();
  // How many reports had exactly this query.
  std::size_t reports(std::string_view query) const;
  // Waits for more than `before` reports of the query.
  bool reported_more(std::string_view query, std::size_t before,
                     std::chrono::milliseconds timeout) const;
  // Waits for a report of the key; the value of the newest one.
  std::optional<std::string> reported(std::string_view key,
                                      std::chrono::milliseconds timeout) const;

 private:
  Transport transport_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<SeenRequest> seen_;
};

// An update on offer: `update_path` answers with the manifest, `package_path` with the package.
void offer_update(TestServer& server, const std::string& update_path, std::string manifest,
                  const std::string& package_path, std::string package);

}  // namespace zarvo::testing
