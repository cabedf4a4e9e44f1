#include "update/package/download.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <mutex>

#include "support/faults.h"
#include "support/files.h"
#include "support/https_server.h"
#include "support/threads.h"
#include "support/tls.h"
#include "support/tools.h"

namespace zarvo::update {
namespace {

using namespace zarvo::testing;

// Larger than the stretch of the buffer that is made ready ahead of the body, and not a whole
// number of pages, so the body crosses several stretches and ends inside a page.
constexpr std::size_t kPackageSize = 9 * 1024 * 1024 + 17;

// An HTTPS server on 127.0.0.1 with a certificate of this run's test CA, serving a signed package.
class Download : public ::testing::Test {
 protected:
  struct Fixture {
    TempDir dir;
    std::string package;
    std::string signature;
    std::string legacy_signature;
    std::string public_key;
    std::mutex mutex;
    std::string last_accept;
    TestServer server;  // last: it stops before what its routes use goes
  };

  static void SetUpTestSuite() {
    fixture_ = std::make_unique<Fixture>();
    auto& f = *fixture_;
    f.package = "MZ";
    for (std::size_t i = 2; i < kPackageSize; ++i) {
      f.package += static_cast<char>('a' + i * 7 % 26);
    }
    const auto file = f.dir.path() / "package.exe";
    write_file(file, f.package);
    const auto key = make_signing_key(f.dir.path(), "release");
    f.signature = base64_of(sign_file(key, file, SignatureForm::kPrehashed));
    f.legacy_signature = base64_of(sign_file(key, file, SignatureForm::kLegacy));
    f.public_key = key.public_key;

    auto& server = f.server.routes();
    server.Get("/package", [&f](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(f.mutex);
      f.last_accept = request.get_header_value("Accept");
      response.set_content(f.package, "application/octet-stream");
    });
    server.Get("/tampered", [&f](const httplib::Request&, httplib::Response& response) {
      std::string changed = f.package;
      changed[kPackageSize / 2] ^= 0x01;
      response.set_content(changed, "application/octet-stream");
    });
    server.Get("/missing",
               [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
    server.Get("/unregistered",
               [](const httplib::Request&, httplib::Response& response) { response.status = 477; });
    server.Get("/broken", [&f](const httplib::Request&, httplib::Response& response) {
      // Content-Length promises the whole package; the connection ends after half of it.
      respond_with_length(response, f.package.substr(0, kPackageSize / 2), kPackageSize,
                          "application/octet-stream");
    });
    f.server.start();
  }

  static void TearDownTestSuite() { fixture_.reset(); }

  static PendingUpdate update_for(std::string_view path) {
    const auto& f = *fixture_;
    PendingUpdate update;
    update.version = "1.15.0";
    update.product_name = "ZARVO TV";
    auto url = config::Url::parse(f.server.url(path));
    EXPECT_TRUE(url);
    update.download_url = *url;
    update.signature = f.signature;
    update.pubkey = f.public_key;
    update.http_options.extra_ca_pem = tls_files().ca_pem;
    return update;
  }

  static inline std::unique_ptr<Fixture> fixture_;
};

TEST_F(Download, ReportsEveryChunkThenFinishesAndVerifies) {
  std::size_t received = 0;
  std::size_t chunks = 0;
  std::optional<std::uint64_t> total;
  int finished = 0;
  std::size_t received_at_finish = 0;
  auto package = download(
      update_for("/package"),
      [&](std::size_t length, std::optional<std::uint64_t> announced) {
        received += length;
        ++chunks;
        total = announced;
      },
      [&] {
        ++finished;
        received_at_finish = received;
      });
  ASSERT_TRUE(package) << package.error().message();
  EXPECT_EQ(package->size(), kPackageSize);
  EXPECT_EQ(*package, bytes_of(fixture_->package));
  EXPECT_GT(chunks, 1u);
  EXPECT_EQ(received, kPackageSize);
  EXPECT_EQ(total, std::optional<std::uint64_t>(kPackageSize));
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(received_at_finish, kPackageSize);
  std::lock_guard lock(fixture_->mutex);
  EXPECT_EQ(fixture_->last_accept, "application/octet-stream");
}

TEST_F(Download, FailsOnAStatusOutsideSuccess) {
  const struct {
    std::string_view path;
    std::string_view error;
  } cases[] = {
      {"/missing", "`Download request failed with status: 404 Not Found`"},
      {"/unregistered", "`Download request failed with status: 477 <unknown status code>`"},
  };
  for (const auto& c : cases) {
    bool finished = false;
    auto package = download(update_for(c.path), nullptr, [&] { finished = true; });
    ASSERT_FALSE(package) << c.path;
    EXPECT_EQ(package.error().kind(), UpdateError::Kind::kNetwork);
    EXPECT_EQ(package.error().message(), c.error);
    EXPECT_FALSE(finished);
  }
}

TEST_F(Download, BodyThatBreaksOffIsABodyError) {
  bool finished = false;
  auto package = download(update_for("/broken"), nullptr, [&] { finished = true; });
  ASSERT_FALSE(package);
  EXPECT_EQ(package.error().kind(), UpdateError::Kind::kHttp);
  EXPECT_EQ(package.error().message(), "error decoding response body");
  EXPECT_FALSE(finished);
}

// A transfer that ends part-way, whether the body breaks off or the client refuses the rest, while
// the hashing thread may still hold pieces of it and the buffer is still being made ready: the
// download joins both threads before it returns, leaving nothing running behind the failed update.
TEST_F(Download, TransferEndedPartWayLeavesNoHashingThread) {
  const struct {
    std::string_view path;
    std::uint64_t max_bytes;
    std::string error;
  } cases[] = {
      {"/broken", PackageRules{}.max_bytes, "error decoding response body"},
      {"/package", kPackageSize / 2,
       "error decoding response body: the package is larger than " +
           std::to_string(kPackageSize / 2) + " bytes"},
  };
  for (const auto& c : cases) {
    auto update = update_for(c.path);
    update.package_rules.max_bytes = c.max_bytes;
    std::size_t received = 0;
    auto package = download(
        update, [&](std::size_t length, std::optional<std::uint64_t>) { received += length; },
        nullptr);
    ASSERT_FALSE(package) << c.path;
    EXPECT_EQ(package.error().message(), c.error) << c.path;
    EXPECT_GT(received, kPackageSize / 4) << c.path << ": the hash had pieces to hold";
    // Counted by name: the test server's own threads come and go as they please.
    EXPECT_EQ(threads_named_down_to("package-digest", 0), 0u) << c.path;
    EXPECT_EQ(threads_named_down_to("package-memory", 0), 0u) << c.path;
  }
}

TEST_F(Download, ChangedPackageIsRefused) {
  auto package = download(update_for("/tampered"), nullptr, nullptr);
  ASSERT_FALSE(package);
  EXPECT_EQ(package.error().message(), "The signature verification failed");
}

TEST_F(Download, ProvesBothSignatureFormsOverTheWholeBody) {
  for (const auto& signature : {fixture_->signature, fixture_->legacy_signature}) {
    auto update = update_for("/package");
    update.signature = signature;
    auto package = download(update, nullptr, nullptr);
    ASSERT_TRUE(package) << package.error().message();
    EXPECT_EQ(*package, bytes_of(fixture_->package));
  }
}

// The signature file is read before the body arrives, but what it says is reported only after the
// transfer, and only when the transfer itself succeeded.
TEST_F(Download, ReportsAnUnreadableSignatureAfterTheTransfer) {
  const std::string not_base64 = "not base64!";
  const std::string three_lines = base64_of("untrusted comment: x\nRWQ=\ntrusted comment: y\n");
  const struct {
    std::string_view path;
    std::string signature;
    bool finishes;
    std::string_view error;
  } cases[] = {
      {"/package", not_base64, true, "Invalid symbol 32, offset 3."},
      {"/package", three_lines, true, "Invalid encoding in minisign data"},
      {"/missing", not_base64, false, "`Download request failed with status: 404 Not Found`"},
      {"/broken", three_lines, false, "error decoding response body"},
  };
  for (const auto& c : cases) {
    auto update = update_for(c.path);
    update.signature = c.signature;
    std::size_t received = 0;
    std::optional<std::size_t> received_at_finish;
    auto package = download(
        update, [&](std::size_t length, std::optional<std::uint64_t>) { received += length; },
        [&] { received_at_finish = received; });
    ASSERT_FALSE(package) << c.path;
    EXPECT_EQ(package.error().message(), c.error) << c.path;
    EXPECT_EQ(received_at_finish.has_value(), c.finishes) << c.path;
    if (c.finishes) {
      EXPECT_EQ(*received_at_finish, kPackageSize) << c.path;
    }
  }
}

}  // namespace
}  // namespace zarvo::update
