#include "update/exchange/http_client.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <mutex>

#include "config/version.h"
#include "support/faults.h"
#include "support/https_server.h"
#include "support/tls.h"

namespace zarvo::update {
namespace {

using testing::refused_port;
using testing::TestServer;
using testing::tls_files;
using testing::Transport;

HttpClientOptions trusting_test_ca() {
  return {.extra_ca_pem = tls_files().ca_pem};
}

struct Fetched {
  std::expected<HttpResponseHead, UpdateError> head;
  std::string body;
};

Fetched fetch(const std::string& url, const HttpClientOptions& options,
              BodyErrorForm form = BodyErrorForm::kWithUrl) {
  std::string body;
  auto head = http_get(
      url, "application/json", options, [](const HttpResponseHead&) { return true; },
      [&](std::span<const std::byte> chunk) {
        body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return true;
      },
      form);
  return {std::move(head), std::move(body)};
}

std::string error_text(const Fetched& f) {
  return f.head.has_value() ? "(no error)" : f.head.error().message();
}

TEST(HttpClient, SendsOnlyTheNamedHeadersOverHttp11) {
  TestServer server;
  httplib::Request seen;
  std::mutex mutex;
  server.routes().Get("/api/x", [&](const httplib::Request& req, httplib::Response& res) {
    const std::lock_guard lock(mutex);
    seen = req;
    res.set_content("{\"a\":1}", "application/json");
  });
  server.start();

  const Fetched f = fetch(server.url("/api/x?v=1"), trusting_test_ca());
  ASSERT_TRUE(f.head.has_value()) << error_text(f);
  EXPECT_EQ(f.head->status, 200);
  EXPECT_EQ(f.head->reason, "OK");
  EXPECT_EQ(f.head->content_length, 7u);
  EXPECT_EQ(f.body, "{\"a\":1}");

  const std::lock_guard lock(mutex);
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.version, "HTTP/1.1");
  EXPECT_EQ(seen.path, "/api/x");
  EXPECT_EQ(seen.get_param_value("v"), "1");
  EXPECT_EQ(seen.get_header_value("Accept"), "application/json");
  EXPECT_EQ(seen.get_header_value("User-Agent"), user_agent());
  EXPECT_EQ(std::string(user_agent()), "zarvo-updater/" + std::string(config::kVersion));
  std::multiset<std::string> names;
  for (const auto& [name, value] : seen.headers) {
    if (name.rfind("REMOTE_", 0) != 0 && name.rfind("LOCAL_", 0) != 0) {
      names.insert(name);
    }
  }
  EXPECT_EQ(names, (std::multiset<std::string>{"Accept", "Host", "User-Agent"}));
}

TEST(HttpClient, ReportsStatusReasonAndStopsWhenTheHeadIsDeclined) {
  TestServer server;
  server.routes().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("gone", "text/plain");
  });
  server.routes().Get("/odd",
                      [](const httplib::Request&, httplib::Response& res) { res.status = 599; });
  server.start();

  bool body_seen = false;
  const auto head = http_get(
      server.url("/missing"), "application/json", trusting_test_ca(),
      [](const HttpResponseHead&) { return false; },
      [&](std::span<const std::byte>) { return body_seen = true; });
  ASSERT_TRUE(head.has_value()) << head.error().message();
  EXPECT_EQ(head->status, 404);
  EXPECT_EQ(head->reason, "Not Found");
  EXPECT_FALSE(body_seen);

  const Fetched odd = fetch(server.url("/odd"), trusting_test_ca());
  ASSERT_TRUE(odd.head.has_value()) << error_text(odd);
  EXPECT_EQ(odd.head->status, 599);
  EXPECT_EQ(odd.head->reason, "<unknown status code>");
}

TEST(HttpClient, AbortedBodyIsTheBodyError) {
  TestServer server;
  server.routes().Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(100'000, 'x'), "application/octet-stream");
  });
  server.start();
  const auto abort_at_once = [&](BodyErrorForm form) {
    return http_get(
        server.url("/big"), "application/octet-stream", trusting_test_ca(),
        [](const HttpResponseHead&) { return true; },
        [](std::span<const std::byte>) { return false; }, form);
  };
  const auto with_url = abort_at_once(BodyErrorForm::kWithUrl);
  ASSERT_FALSE(with_url.has_value());
  EXPECT_EQ(with_url.error().message(),
            "error decoding response body for url (" + server.url("/big") + ")");
  const auto without_url = abort_at_once(BodyErrorForm::kWithoutUrl);
  ASSERT_FALSE(without_url.has_value());
  EXPECT_EQ(without_url.error(),
            UpdateError(UpdateError::Kind::kHttp, "error decoding response body"));
}

TEST(HttpClient, FollowsAtMostTenRedirects) {
  TestServer server;
  // /hop/N redirects to /hop/N-1; /hop/0 answers.
  server.routes().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    const int n = std::stoi(req.matches[1]);
    if (n == 0) {
      res.set_content("done", "text/plain");
    } else {
      res.set_redirect("/hop/" + std::to_string(n - 1), n % 2 == 0 ? 302 : 308);
    }
  });
  server.routes().Get(
      "/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  server.routes().Get("/elsewhere", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("ftp://127.0.0.1/file");
  });
  server.start();

  const Fetched ten = fetch(server.url("/hop/10"), trusting_test_ca());
  ASSERT_TRUE(ten.head.has_value()) << error_text(ten);
  EXPECT_EQ(ten.body, "done");

  for (const std::string path : {"/hop/11", "/loop", "/elsewhere"}) {
    const Fetched f = fetch(server.url(path), trusting_test_ca());
    EXPECT_EQ(error_text(f), "error following redirect for url (" + server.url(path) + ")");
  }
}

// The URL is quoted whole, also one as long as a signed CDN download URL.
TEST(HttpClient, RefusedConnectionIsTheSendError) {
  const std::string origin = "https://127.0.0.1:" + std::to_string(refused_port());
  std::string long_url = origin + "/setup.exe?signature=";
  long_url.resize(2'000, 'a');
  for (const std::string& url : {origin + "/x", long_url}) {
    EXPECT_EQ(error_text(fetch(url, trusting_test_ca())),
              "error sending request for url (" + url + ")")
        << url.size();
  }
}

TEST(HttpClient, CertificateSwitchesRelaxOnlyWhatTheyName) {
  struct Case {
    Transport transport;
    HttpClientOptions options;
    bool accepted;
  };
  const std::string ca = tls_files().ca_pem;
  const Case kCases[] = {
      {Transport::kHttps, {}, false},  // the test CA is not in the system's store
      {Transport::kHttps, {.extra_ca_pem = ca}, true},
      {Transport::kUntrusted, {.extra_ca_pem = ca}, false},
      {Transport::kUntrusted, {.accept_invalid_hostnames = true, .extra_ca_pem = ca}, false},
      {Transport::kUntrusted, {.accept_invalid_certs = true, .extra_ca_pem = ca}, true},
      {Transport::kOtherHost, {.extra_ca_pem = ca}, false},
      {Transport::kOtherHost, {.accept_invalid_certs = true, .extra_ca_pem = ca}, false},
      {Transport::kOtherHost, {.accept_invalid_hostnames = true, .extra_ca_pem = ca}, true},
  };
  for (const auto& c : kCases) {
    TestServer server(c.transport);
    server.routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{}", "application/json");
    });
    server.start();
    const Fetched f = fetch(server.url("/"), c.options);
    SCOPED_TRACE("transport " + std::to_string(static_cast<int>(c.transport)) + " certs " +
                 std::to_string(c.options.accept_invalid_certs) + " hostnames " +
                 std::to_string(c.options.accept_invalid_hostnames));
    if (c.accepted) {
      EXPECT_TRUE(f.head.has_value()) << error_text(f);
    } else {
      EXPECT_EQ(error_text(f), "error sending request for url (" + server.url("/") + ")");
    }
  }
}

TEST(HttpClient, BrokenExtraCaIsTheBuilderError) {
  const Fetched f =
      fetch("https://127.0.0.1:1/", {.extra_ca_pem = "-----BEGIN CERTIFICATE-----\nAAAA\n"});
  EXPECT_EQ(error_text(f), "builder error");
}

// Sets environment variables for one test and restores them afterwards.
class ScopedEnv {
 public:
  explicit ScopedEnv(const std::map<std::string, std::string>& vars) {
    for (const char* name : kNames) {
      if (const char* old = getenv(name)) {
        saved_[name] = old;
      }
      unsetenv(name);
    }
    for (const auto& [name, value] : vars) {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~ScopedEnv() {
    for (const char* name : kNames) {
      unsetenv(name);
    }
    for (const auto& [name, value] : saved_) {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }

 private:
  static constexpr const char* kNames[] = {"ALL_PROXY",   "all_proxy",  "HTTPS_PROXY",
                                           "https_proxy", "HTTP_PROXY", "http_proxy",
                                           "NO_PROXY",    "no_proxy",   "REQUEST_METHOD"};
  std::map<std::string, std::string> saved_;
};

TEST(HttpClient, TakesProxiesFromTheEnvironment) {
  // A proxy that refuses connections: a request that goes through it fails.
  const std::string dead = "http://127.0.0.1:" + std::to_string(refused_port());
  struct Case {
    Transport transport;
    std::map<std::string, std::string> env;
    bool proxied;
  };
  const Case kCases[] = {
      {Transport::kHttps, {}, false},
      {Transport::kHttps, {{"HTTPS_PROXY", dead}}, true},
      {Transport::kHttps, {{"https_proxy", dead}}, true},
      {Transport::kHttps, {{"ALL_PROXY", dead}}, true},
      {Transport::kHttps, {{"all_proxy", dead}}, true},
      {Transport::kHttps, {{"HTTP_PROXY", dead}}, false},
      {Transport::kHttps, {{"HTTPS_PROXY", dead}, {"NO_PROXY", "127.0.0.1"}}, false},
      {Transport::kHttps, {{"ALL_PROXY", dead}, {"no_proxy", "*"}}, false},
      {Transport::kPlainHttp, {{"HTTP_PROXY", dead}}, true},
      {Transport::kPlainHttp, {{"http_proxy", dead}}, true},
      {Transport::kPlainHttp, {{"HTTP_PROXY", dead}, {"REQUEST_METHOD", "GET"}}, false},
      {Transport::kPlainHttp, {{"HTTPS_PROXY", dead}}, false},
  };
  for (const auto& c : kCases) {
    TestServer server(c.transport);
    server.routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{}", "application/json");
    });
    server.start();
    const ScopedEnv env(c.env);
    std::string trace = server.url("/");
    for (const auto& [name, value] : c.env) {
      trace += " " + name + "=" + value;
    }
    SCOPED_TRACE(trace);
    const Fetched f = fetch(server.url("/"), trusting_test_ca());
    EXPECT_EQ(f.head.has_value(), !c.proxied) << error_text(f);
  }
}

}  // namespace
}  // namespace zarvo::update
