#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

namespace zarvo::update::testing {

// Certificates made with the openssl tool once per test program, in a temporary folder.
struct TlsFiles {
  std::filesystem::path dir;
  std::string ca_pem;                                     // the test CA, as the extra trusted CA
  std::filesystem::path server_cert, server_key;          // by the CA, for IP 127.0.0.1
  std::filesystem::path other_host_cert, other_host_key;  // by the CA, for elsewhere.test only
  std::filesystem::path untrusted_cert, untrusted_key;    // self-signed, for IP 127.0.0.1
};
const TlsFiles& tls_files();

enum class Transport { kHttps, kOtherHost, kUntrusted, kPlainHttp };

// An in-process server on 127.0.0.1 with a port of 0. Routes go on `routes()` before `start()`.
class TestServer {
 public:
  explicit TestServer(Transport transport = Transport::kHttps);
  ~TestServer();

  httplib::Server& routes() { return *server_; }
  void start();
  int port() const { return port_; }
  std::string url(const std::string& path) const;

 private:
  Transport transport_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

// A loopback port that refuses connections.
int refused_port();

}  // namespace zarvo::update::testing
