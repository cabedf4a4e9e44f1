// The update check and the package download against servers and networks that misbehave. Each
// case ends in one error with its text; none crashes or hangs the caller for good.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "check_at.h"
#include "support/faults.h"
#include "support/files.h"
#include "support/https_server.h"
#include "support/tls.h"
#include "support/tools.h"
#include "update/exchange/checker.h"
#include "update/package/download.h"

namespace zarvo::update {
namespace {

using namespace std::chrono_literals;
using testing::FaultRelay;
using testing::SilentListener;
using testing::TestServer;
using testing::tls_files;
using testing::Transport;

constexpr std::size_t kManifestSize = 256 * 1024;
constexpr std::size_t kPackageSize = 1024 * 1024;
constexpr std::size_t kCut = 64 * 1024;  // past the TLS handshake and the head: mid-body

std::string manifest_with_notes(std::size_t size) {
  std::string manifest =
      R"({"version":"1.15.0","url":"https://127.0.0.1/p.exe","signature":"c2ln","notes":")";
  manifest.append(size > manifest.size() + 2 ? size - manifest.size() - 2 : 0, 'n');
  return manifest + "\"}";
}

std::string package_bytes() {
  std::string p = "MZ";
  for (std::size_t i = 2; i < kPackageSize; ++i) {
    p += static_cast<char>('a' + i * 13 % 26);
  }
  return p;
}

PendingUpdate update_at(const std::string& url, std::string signature, std::string pubkey) {
  PendingUpdate update;
  update.version = "1.15.0";
  update.product_name = "ZARVO TV";
  update.download_url = config::Url::parse(url).value();
  update.signature = std::move(signature);
  update.pubkey = std::move(pubkey);
  update.http_options.extra_ca_pem = tls_files().ca_pem;
  return update;
}

template <typename T>
std::string error_of(const std::expected<T, UpdateError>& r) {
  return r.has_value() ? "(no error)" : r.error().message();
}

// One HTTPS server for the whole suite, with a package signed by the real minisign tool.
class NetworkFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_ = new Suite;
    auto& s = *s_;
    s.package = package_bytes();
    testing::write_file(s.dir.path() / "package.exe", s.package);
    const auto key = testing::make_signing_key(s.dir.path(), "release");
    s.signature = testing::base64_of(
        testing::sign_file(key, s.dir.path() / "package.exe", testing::SignatureForm::kPrehashed));
    s.pubkey = key.public_key;

    auto& r = s.server.routes();
    r.Get("/manifest", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(manifest_with_notes(kManifestSize), "application/json");
    });
    r.Get("/manifest/huge", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(manifest_with_notes(50 * 1024 * 1024), "application/json");
    });
    r.Get("/manifest/short", [](const httplib::Request&, httplib::Response& res) {
      // Content-Length promises the whole manifest; the connection ends after half of it.
      testing::respond_with_length(res,
                                   manifest_with_notes(kManifestSize).substr(0, kManifestSize / 2),
                                   kManifestSize, "application/json");
    });
    r.Get("/package", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(s_->package, "application/octet-stream");
    });
    r.Get("/package/huge-length", [](const httplib::Request&, httplib::Response& res) {
      // Announces about 4.6 EB, sends the package and ends the connection.
      testing::respond_with_length(res, s_->package, std::uint64_t{1} << 62,
                                   "application/octet-stream");
    });
    r.Get("/package/small-length", [](const httplib::Request&, httplib::Response& res) {
      // Announces half the package and sends all of it: the reader stops at the announced end.
      testing::respond_with_length(res, s_->package, kPackageSize / 2, "application/octet-stream");
    });
    s.server.start();
  }
  static void TearDownTestSuite() {
    delete s_;
    s_ = nullptr;
  }

  struct Suite {
    testing::TempDir dir;
    std::string package;
    std::string signature;
    std::string pubkey;
    TestServer server;
  };
  static inline Suite* s_ = nullptr;
};

TEST_F(NetworkFaults, ConnectionResetMidBodyIsTheBodyError) {
  {
    FaultRelay relay(s_->server.port(), kCut);
    const std::string url = "https://127.0.0.1:" + std::to_string(relay.port()) + "/manifest";
    const auto result = check_at(url);
    EXPECT_EQ(error_of(result), "error decoding response body for url (" + url + ")");
    EXPECT_EQ(relay.relayed(), kCut);
  }
  {
    FaultRelay relay(s_->server.port(), kCut);
    const std::string url = "https://127.0.0.1:" + std::to_string(relay.port()) + "/package";
    bool finished = false;
    const auto package =
        download(update_at(url, s_->signature, s_->pubkey), nullptr, [&] { finished = true; });
    EXPECT_EQ(error_of(package), "error decoding response body");
    EXPECT_FALSE(finished);
    EXPECT_EQ(relay.relayed(), kCut);
  }
  {
    // Reset during the TLS handshake: no answer at all.
    FaultRelay relay(s_->server.port(), 100);
    const std::string url = "https://127.0.0.1:" + std::to_string(relay.port()) + "/manifest";
    EXPECT_EQ(error_of(check_at(url)), "error sending request for url (" + url + ")");
  }
}

TEST_F(NetworkFaults, ManifestShorterThanItsLengthIsTheBodyError) {
  const std::string url = s_->server.url("/manifest/short");
  EXPECT_EQ(error_of(check_at(url)), "error decoding response body for url (" + url + ")");
}

TEST_F(NetworkFaults, ManifestOfFiftyMebibytesIsRead) {
  const auto result = check_at(s_->server.url("/manifest/huge"));
  ASSERT_TRUE(result.has_value()) << error_of(result);
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ((*result)->version, "1.15.0");
  ASSERT_TRUE((*result)->notes.has_value());
  EXPECT_EQ((*result)->notes->size(), 50u * 1024 * 1024 - manifest_with_notes(0).size());
}

TEST_F(NetworkFaults, PackageWhoseLengthLiesNeverPassesVerification) {
  // The intact package passes, so each failure below is the lie's doing.
  const auto intact =
      download(update_at(s_->server.url("/package"), s_->signature, s_->pubkey), nullptr, nullptr);
  ASSERT_TRUE(intact.has_value()) << error_of(intact);

  struct Case {
    std::string path;
    std::uint64_t announced;
    std::string error;
  } cases[] = {
      {"/package/huge-length", std::uint64_t{1} << 62, "error decoding response body"},
      {"/package/small-length", kPackageSize / 2, "The signature verification failed"},
  };
  for (const auto& c : cases) {
    std::optional<std::uint64_t> announced;
    std::size_t chunks = 0;
    const auto package = download(
        update_at(s_->server.url(c.path), s_->signature, s_->pubkey),
        [&](std::size_t, std::optional<std::uint64_t> total) {
          announced = total;
          ++chunks;
        },
        nullptr);
    EXPECT_EQ(error_of(package), c.error) << c.path;
    EXPECT_GT(chunks, 0u) << c.path;
    EXPECT_EQ(announced, c.announced) << c.path;
  }
}

TEST(TlsFaults, ExpiredCertificateIsTheSendError) {
  // A leaf for 127.0.0.1 from the trusted test CA, valid for one day in 2020 only.
  TestServer server(Transport::kExpired);
  server.routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(manifest_with_notes(0), "application/json");
  });
  server.start();

  const std::string url = server.url("/");
  EXPECT_EQ(error_of(check_at(url)), "error sending request for url (" + url + ")");
  const auto package = download(update_at(url, "c2ln", "unused"), nullptr, nullptr);
  EXPECT_EQ(error_of(package), "error sending request for url (" + url + ")");
}

// A server that takes the connection and never answers: there is no time limit, so the operation
// waits; the caller can still abandon it, as closing the window abandons the update task. Run in
// a child process that the test ends.
TEST(SilentServer, OperationWaitsAndCanBeAbandoned) {
  enum class Operation { kCheck, kDownload };
  for (const Operation operation : {Operation::kCheck, Operation::kDownload}) {
    SCOPED_TRACE(operation == Operation::kCheck ? "check" : "download");
    SilentListener silent;
    const std::string url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/x";
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(done[0]);
      const bool failed = operation == Operation::kCheck
                              ? !check_at(url).has_value()
                              : !download(update_at(url, "c2ln", "unused"), nullptr, nullptr);
      const char report = failed ? 'e' : 'o';
      [[maybe_unused]] const auto n = ::write(done[1], &report, 1);
      ::_exit(0);
    }
    ::close(done[1]);
    // The client connected and sent its TLS greeting; nothing ever answers it.
    EXPECT_GT(silent.accept_and_read(10'000), 0u);
    std::this_thread::sleep_for(1500ms);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the operation gave up by itself";
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    char report = 0;
    EXPECT_EQ(::read(done[0], &report, 1), 0) << "the operation ended with '" << report << "'";
    ::close(done[0]);
  }
}

}  // namespace
}  // namespace zarvo::update
