// What a hostile update server or network may try: an endless manifest, a downgrade to plain
// http, an older or another platform's signed package offered in place of the one named, and
// text that would steer the terminal the error line is written to.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>

#include "check_at.h"
#include "support/faults.h"
#include "support/files.h"
#include "support/https_server.h"
#include "support/tls.h"
#include "support/tools.h"
#include "unit/update_exchange/release_binding_cases.h"
#include "update/exchange/checker.h"
#include "update/package/download.h"

namespace zarvo::update {
namespace {

using testing::TestServer;
using testing::tls_files;
using testing::Transport;

template <typename T>
std::string error_of(const std::expected<T, UpdateError>& r) {
  return r.has_value() ? "(no error)" : r.error().message();
}

TEST(HostileServer, EndlessManifestEndsInTheBodyErrorAtItsLimit) {
  TestServer server;
  std::atomic<std::size_t> sent = 0;
  // `{"version":"2.0.0","notes":"aaaa…` for as long as the client reads.
  server.routes().Get("/endless", [&sent](const httplib::Request&, httplib::Response& res) {
    testing::respond_endless(res, R"({"version":"2.0.0","notes":")", "application/json", &sent);
  });
  server.start();
  const std::string url = server.url("/endless");
  EXPECT_EQ(error_of(check_at(url)), "error decoding response body for url (" + url +
                                         "): the manifest is larger than 64 MiB");
  // It read up to the limit and stopped there, rather than giving up early.
  EXPECT_GE(sent.load(), std::size_t{64} << 20);
}

TEST(HostileServer, RedirectFromHttpsToHttpIsRefused) {
  TestServer plain(Transport::kPlainHttp);
  plain.routes().Get("/manifest", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"version":"1.15.0","url":"https://127.0.0.1/p.exe","signature":"c2ln"})",
                    "application/json");
  });
  plain.start();
  TestServer secure;
  const std::string target = plain.url("/manifest");
  secure.routes().Get("/manifest", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(target, 302);
  });
  secure.routes().Get("/hop", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/manifest", 301);  // a secure hop first, then the downgrade
  });
  secure.start();

  for (const char* path : {"/manifest", "/hop"}) {
    const std::string url = secure.url(path);
    EXPECT_EQ(error_of(check_at(url)), "error following redirect for url (" + url +
                                           "): a redirect to insecure `http` was refused (" +
                                           target + ")");
  }
  // With the insecure-transport switch on, the same redirect is followed.
  const auto allowed = check_at(secure.url("/manifest"), /*insecure_allowed=*/true);
  ASSERT_TRUE(allowed.has_value()) << error_of(allowed);
  ASSERT_TRUE(allowed->has_value());
  EXPECT_EQ((*allowed)->version, "1.15.0");
}

TEST(HostileServer, DownloadUrlThatIsNotHttpsIsRefused) {
  TestServer plain(Transport::kPlainHttp);
  std::atomic<bool> fetched = false;
  plain.routes().Get("/p.exe", [&](const httplib::Request&, httplib::Response& res) {
    fetched = true;
    res.set_content("MZ", "application/octet-stream");
  });
  plain.start();
  TestServer secure;
  const std::string manifest =
      R"({"version":"1.15.0","url":")" + plain.url("/p.exe") + R"(","signature":"c2ln"})";
  secure.routes().Get("/manifest", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(manifest, "application/json");
  });
  secure.start();

  auto found = check_at(secure.url("/manifest"));
  ASSERT_TRUE(found.has_value()) << error_of(found);
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ(error_of(download(**found, nullptr, nullptr)),
            "The download URL must use a secure protocol like `https`: " + plain.url("/p.exe"));
  EXPECT_FALSE(fetched);

  // With the switch on, the package is fetched (and then fails the check of its signature).
  auto allowed = check_at(secure.url("/manifest"), /*insecure_allowed=*/true);
  ASSERT_TRUE(allowed.has_value() && allowed->has_value());
  const std::string later = error_of(download(**allowed, nullptr, nullptr));
  EXPECT_FALSE(later.starts_with("The download URL")) << later;
  EXPECT_TRUE(fetched);
}

TEST(HostileServer, PackagePastItsLimitEndsInTheBodyError) {
  TestServer server;
  const std::string package(64 * 1024, 'M');
  server.routes().Get("/announced", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(package, "application/octet-stream");
  });
  server.routes().Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [&](std::size_t offset, httplib::DataSink& sink) {
                                       if (offset >= package.size()) {
                                         sink.done();
                                         return true;
                                       }
                                       return sink.write(package.data(), package.size());
                                     });
  });
  server.start();
  for (const char* path : {"/announced", "/chunked"}) {
    PendingUpdate update;
    update.version = "1.15.0";
    update.download_url = config::Url::parse(server.url(path)).value();
    update.http_options = {.extra_ca_pem = tls_files().ca_pem, .https_only = true};
    update.package_rules.max_bytes = 1000;
    EXPECT_EQ(error_of(download(update, nullptr, nullptr)),
              "error decoding response body: the package is larger than 1000 bytes")
        << path;
  }
}

// Error lines quote what the server chose; none of it may reach the terminal as a control. The
// URL parser keeps the bytes of a fragment as they are, so that is where they go.
TEST(HostileServer, ServerChosenTextIsQuotedEscaped) {
  const std::string kControls =
      "\xc2\x9b"
      "31m\xe2\x80\xae"
      "exe.txt";
  const std::string kShown = "\\u{9B}31m\\u{202E}exe.txt";
  TestServer server;
  server.routes().Get("/manifest", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "http://127.0.0.1/x#" + kControls);
  });
  server.start();
  const std::string redirect = error_of(check_at(server.url("/manifest")));
  EXPECT_EQ(redirect, "error following redirect for url (" + server.url("/manifest") +
                          "): a redirect to insecure `http` was refused (http://127.0.0.1/x#" +
                          kShown + ")");

  PendingUpdate update;
  update.version = "1.15.0";
  const std::string url =
      "https://127.0.0.1:" + std::to_string(testing::refused_port()) + "/p.exe#" + kControls;
  update.download_url = config::Url::parse(url).value();
  update.http_options.https_only = true;
  const std::string sending = error_of(download(update, nullptr, nullptr));
  EXPECT_EQ(sending, "error sending request for url (https://127.0.0.1:" +
                         std::to_string(testing::refused_port()) + "/p.exe#" + kShown + ")");
}

// Signatures made by the real minisign tool, each with its own trusted comment.
class ReleaseBinding : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_ = new Suite;
    testing::write_file(s_->dir.path() / "package.exe", s_->package);
    s_->key = testing::make_signing_key(s_->dir.path(), "release");
    s_->server.routes().Get("/package.exe", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(s_->package, "application/octet-stream");
    });
    s_->server.start();
  }
  static void TearDownTestSuite() {
    delete s_;
    s_ = nullptr;
  }

  // The download of the package signed with `comment`, offered as `version` to a Windows NSIS
  // build.
  static std::string download_signed(std::string_view comment, std::string version,
                                     BindingRule rule) {
    PendingUpdate update;
    update.version = std::move(version);
    update.download_url = config::Url::parse(s_->server.url("/package.exe")).value();
    update.signature = testing::base64_of(testing::sign_file(
        s_->key, s_->dir.path() / "package.exe", testing::SignatureForm::kPrehashed, comment));
    update.pubkey = s_->key.public_key;
    update.http_options = {.extra_ca_pem = tls_files().ca_pem, .https_only = true};
    update.package_rules = {.binding = rule, .platform_keys = testing::kWindowsNsisKeys};
    const auto bytes = download(update, nullptr, nullptr);
    return bytes ? "accepted" : bytes.error().message();
  }

  struct Suite {
    testing::TempDir dir;
    std::string package = "MZ the installer of 1.15.0";
    testing::SigningKey key;
    TestServer server;
  };
  static inline Suite* s_ = nullptr;
};

// The rule itself has a table of its own, which shares the common cases; these show that the
// download applies it to what the real tool signed.
TEST_F(ReleaseBinding, TheDownloadChecksTheReleaseTheSignatureNames) {
  constexpr auto kWhenPresent = BindingRule::kWhenPresent;
  constexpr auto kRequired = BindingRule::kRequired;
  const std::string kPlain = "timestamp:1700000000\tfile:package.exe\thashed";
  std::vector<testing::BindingCase> cases = testing::common_binding_cases();
  const testing::BindingCase more[] = {
      {"signed the plain way", kPlain, "1.15.0", kWhenPresent, "accepted"},
      {"signed the plain way, bound form required", kPlain, "1.15.0", kRequired,
       std::string(testing::kNotBoundText)},
  };
  cases.insert(cases.end(), std::begin(more), std::end(more));
  for (const auto& c : cases) {
    EXPECT_EQ(download_signed(c.comment, c.offered, c.rule), c.outcome) << c.what;
  }
}

}  // namespace
}  // namespace zarvo::update
