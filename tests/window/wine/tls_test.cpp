// The Windows updater's HTTP client under Wine against HTTPS test servers on loopback: whatever
// Schannel does or leaves out during the handshake (Wine's validates nothing by itself), a server
// the system would not trust for its name gets no request and the client reports the send error;
// a server from the extra authority of a demo or test build is answered as before. (One that the
// system's own roots vouch for cannot be had here: Wine's roots are the host's.)

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/https_server.h"
#include "support/tls.h"
#include "support/wine_client.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

constexpr auto kWait = 60s;

class WineTlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path bin = env_path("ZARVO_WIN_BIN");
    ASSERT_FALSE(bin.empty() || env_path("WINEPREFIX").empty())
        << "WINEPREFIX and ZARVO_WIN_BIN are needed";
    probe_ = bin / "http_probe.exe";
    ASSERT_TRUE(fs::exists(probe_)) << probe_;
  }

  struct Fetched {
    std::optional<int> status;
    std::string out, err;
    std::size_t requests = 0;  // what reached the server
  };

  // The probe's fetch of "/" from a server of the transport, with the probe's arguments.
  Fetched fetch(Transport transport, const std::vector<std::string>& arguments) {
    TestServer server(transport);
    server.routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{}", "application/json");
    });
    server.start();
    // By name: the name checks of libcurl on Schannel and of Wine's policy take no address.
    url_ = "https://localhost:" + std::to_string(server.port()) + "/";
    std::vector<std::string> all = {url_};
    all.insert(all.end(), arguments.begin(), arguments.end());
    WineClient probe({.program = probe_,
                      .arguments = all,
                      .runtime_folder = {},
                      .work_folder = work_.path() / std::to_string(++runs_),
                      .environment = {}});
    Fetched f;
    f.status = probe.wait_exit(kWait);
    // Wine's console writes a line's end as Windows does.
    f.out = probe.stdout_text();
    std::erase(f.out, '\r');
    f.err = probe.stderr_text();
    f.requests = server.requests().size();
    return f;
  }

  std::string url_;  // of the last fetch

 private:
  fs::path probe_;
  TempDir work_{"zarvo-wine-tls"};
  int runs_ = 0;
};

// The test authority's certificate, as a file Windows programs read.
std::string test_ca() {
  return windows_path(tls_files().dir / "ca.pem");
}
// The authority of this build's demo certificate: the extra one that demo and test builds trust.
std::string demo_ca() {
  return windows_path(demo_tls_dir() / "ca.pem");
}

TEST_F(WineTlsTest, OnlyAServerTheSystemWouldTrustForItsNameIsAsked) {
  struct Case {
    const char* what;
    Transport transport;
    std::vector<std::string> arguments;
    bool accepted;
  };
  const Case kCases[] = {
      // A release build: the system's roots alone, which hold no test authority.
      {"an authority the system does not trust", Transport::kHttps, {}, false},
      {"self-signed", Transport::kUntrusted, {}, false},
      {"for another host", Transport::kOtherHost, {}, false},
      {"expired", Transport::kExpired, {}, false},
      // A demo or test build: the system's roots and the build's extra authority.
      {"the build's extra authority", Transport::kDemoCertificate, {"--extra-ca", demo_ca()}, true},
      {"another extra authority", Transport::kHttps, {"--extra-ca", test_ca()}, true},
      {"self-signed, beside an extra authority",
       Transport::kUntrusted,
       {"--extra-ca", test_ca()},
       false},
      {"extra authority, for another host",
       Transport::kOtherHost,
       {"--extra-ca", test_ca()},
       false},
      {"extra authority, expired", Transport::kExpired, {"--extra-ca", test_ca()}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Fetched f = fetch(c.transport, c.arguments);
    if (c.accepted) {
      EXPECT_EQ(f.status, 0) << f.err;
      EXPECT_EQ(f.out, "status 200\n");
      EXPECT_EQ(f.requests, 1u);
    } else {
      EXPECT_EQ(f.status, 1) << f.err;
      EXPECT_EQ(f.out, "error sending request for url (" + url_ + ")\n");
      EXPECT_EQ(f.requests, 0u) << "the request went out";
    }
  }
}

// The updater's switches for a development server relax what they name and nothing else, as on
// every platform.
TEST_F(WineTlsTest, CertificateSwitchesRelaxOnlyWhatTheyName) {
  struct Case {
    Transport transport;
    std::vector<std::string> arguments;
    bool accepted;
  };
  const Case kCases[] = {
      {Transport::kUntrusted, {"--accept-invalid-certs"}, true},
      {Transport::kExpired, {"--accept-invalid-certs"}, true},
      {Transport::kOtherHost, {"--accept-invalid-certs"}, false},
      {Transport::kUntrusted, {"--accept-invalid-hostnames"}, false},
      {Transport::kOtherHost, {"--accept-invalid-certs", "--accept-invalid-hostnames"}, true},
      {Transport::kOtherHost, {"--extra-ca", test_ca(), "--accept-invalid-hostnames"}, true},
      {Transport::kExpired, {"--extra-ca", test_ca(), "--accept-invalid-hostnames"}, false},
  };
  for (const Case& c : kCases) {
    std::string trace = "transport " + std::to_string(static_cast<int>(c.transport));
    for (const auto& a : c.arguments) {
      trace += " " + a;
    }
    SCOPED_TRACE(trace);
    const Fetched f = fetch(c.transport, c.arguments);
    if (c.accepted) {
      EXPECT_EQ(f.status, 0) << f.err;
      EXPECT_EQ(f.requests, 1u);
    } else {
      EXPECT_EQ(f.out, "error sending request for url (" + url_ + ")\n") << f.err;
      EXPECT_EQ(f.requests, 0u) << "the request went out";
    }
  }
}

}  // namespace
}  // namespace zarvo::testing
