/*
 * Runs an httplib server on a thread of its own, plain or with a certificate chosen by transport,
 * and records the requests it handles so that tests can ask about them. The logger appends to
 * seen_ under mutex_; the queries work on copies taken by requests(), and the waiting ones poll
 * those. With port 0 the port is known only after start, so origin and url are of use from then
 * on. A client can also pass results to the test by requesting /report with a query.
 */
#include "support/https_server.h"

#include <stdexcept>

#include "support/tls.h"

namespace zarvo::testing {
namespace {

std::unique_ptr<httplib::Server> make_server(Transport transport) {
  const auto ssl = [](const CertificateFiles& files) {
    // A certificate or key that cannot be loaded does not throw here; it shows in is_valid, which
    // the TestServer constructor checks.
    return std::make_unique<httplib::SSLServer>(files.cert.c_str(), files.key.c_str());
  };
  switch (transport) {
    case Transport::kHttps:
      return ssl(tls_files().server);
    case Transport::kDemoCertificate:
      return ssl(demo_certificate());
    case Transport::kOtherHost:
      return ssl(tls_files().other_host);
    case Transport::kUntrusted:
      return ssl(tls_files().untrusted);
    case Transport::kExpired:
      return ssl(expired_certificate());
    case Transport::kPlainHttp:
      break;
  }
  return std::make_unique<httplib::Server>();
}

}  // namespace

TestServer::TestServer(Transport transport, int port)
    : transport_(transport), server_(make_server(transport)), port_(port) {
  if (!server_->is_valid()) {
    throw std::runtime_error("the test server's certificate cannot be used");
  }
  // httplib logs a request after answering it, so a client can have its answer shortly before the
  // request appears in seen_. Poll rather than check once.
  server_->set_logger([this](const httplib::Request& req, const httplib::Response&) {
    std::string query;
    // The parameters come decoded and sorted by name: a request for ?b=2&a=1 is recorded as
    // "a=1&b=2".
    for (const auto& [k, v] : req.params) {
      query += (query.empty() ? "" : "&") + k + "=" + v;
    }
    // httplib handles connections on several threads, so the logger can run in parallel with
    // itself and with the queries.
    std::lock_guard lock(mutex_);
    seen_.push_back(SeenRequest{Clock::now(), req.method, req.path, query, req.headers});
  });
}

TestServer::~TestServer() {
  // Without a successful start there is no thread, and nothing to stop.
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

void TestServer::start() {
  if (port_ == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else if (!server_->bind_to_port("127.0.0.1", port_)) {
    port_ = -1;
  }
  // bind_to_any_port gives -1 on failure, so this one check covers both branches.
  if (port_ <= 0) {
    throw std::runtime_error("the test server cannot listen on 127.0.0.1");
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Returns only once the server is running: a stop sent earlier could be missed, and the
  // destructor would then hang in join.
  while (!server_->is_running()) {
    std::this_thread::sleep_for(1ms);
  }
}

std::string TestServer::origin() const {
  return std::string(transport_ == Transport::kPlainHttp ? "http" : "https") +
         "://127.0.0.1:" + std::to_string(port_);
}

std::string TestServer::url(std::string_view path) const {
  return origin() + std::string(path);
}

std::vector<SeenRequest> TestServer::requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

std::vector<SeenRequest> TestServer::requests_to(std::string_view prefix) const {
  std::vector<SeenRequest> out;
  for (auto& r : requests()) {
    // "/up" also matches "/update"; requests_at compares the whole path.
    if (std::string_view(r.path).starts_with(prefix)) {
      out.push_back(r);
    }
  }
  return out;
}

std::vector<SeenRequest> TestServer::requests_at(std::string_view path) const {
  std::vector<SeenRequest> out;
  for (auto& r : requests()) {
    if (r.path == path) {
      out.push_back(r);
    }
  }
  return out;
}

std::optional<SeenRequest> TestServer::wait_for(std::string_view prefix,
                                                std::chrono::milliseconds timeout) const {
  std::optional<SeenRequest> found;
  eventually(
      [&] {
        auto seen = requests_to(prefix);
        if (!seen.empty()) {
          // The earliest match in the order recorded, not the latest.
          found = seen.front();
        }
        return found.has_value();
      },
      timeout);
  return found;
}

void TestServer::take_reports() {
  // The answer is empty because the logger already keeps the query.
  server_->Get("/report", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("", "text/plain");
  });
}

std::size_t TestServer::reports(std::string_view query) const {
  std::size_t n = 0;
  for (const auto& r : requests_to("/report")) {
    // Compares the whole recorded query, so a report with an extra parameter does not count.
    n += r.query == query ? 1 : 0;
  }
  return n;
}

bool TestServer::reported_more(std::string_view query, std::size_t before,
                               std::chrono::milliseconds timeout) const {
  // Take `before` from reports() ahead of the action under test, so that older reports of the same
  // query do not count.
  return eventually([&] { return reports(query) > before; }, timeout);
}

std::optional<std::string> TestServer::reported(std::string_view key,
                                                std::chrono::milliseconds timeout) const {
  const std::string prefix = std::string(key) + "=";
  std::optional<std::string> value;
  eventually(
      [&] {
        for (const auto& r : requests_to("/report")) {
          if (r.query.starts_with(prefix)) {
            // The loop goes on after a match, so the latest report wins. For key "state",
            // "state=ready" gives "ready"; the key must come first in the query, and any
            // parameters after it stay in the value.
            value = r.query.substr(prefix.size());
          }
        }
        return value.has_value();
      },
      timeout);
  return value;
}

void offer_update(TestServer& server, const std::string& update_path, std::string manifest,
                  const std::string& package_path, std::string package) {
  // The handlers own the manifest and the package, so both stay available for as long as the
  // server keeps its routes.
  server.routes().Get(update_path, [manifest = std::move(manifest)](const httplib::Request&,
                                                                    httplib::Response& res) {
    res.set_content(manifest, "application/json");
  });
  server.routes().Get(package_path, [package = std::move(package)](const httplib::Request&,
                                                                   httplib::Response& res) {
    res.set_content(package, "application/octet-stream");
  });
}

}  // namespace zarvo::testing
