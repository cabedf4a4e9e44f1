#include "update/exchange/checker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <variant>

#include "support/faults.h"
#include "support/https_server.h"
#include "support/tls.h"

namespace zarvo::update {
namespace {

using testing::refused_port;
using testing::TestServer;
using testing::tls_files;

const BuildConstants kWindowsNsis{"windows", "x86_64", PackageKind::kNsis};

struct Answer {
  int status = 200;
  std::string body;
};

// One server whose endpoints /e0, /e1, ... give fixed answers and count their requests.
class CheckerTest : public ::testing::Test {
 protected:
  void serve(std::vector<Answer> answers) {
    answers_ = std::move(answers);
    hits_ = std::vector<std::atomic<int>>(answers_.size());
    server_.routes().Get(R"(/e(\d+)/.*)",
                         [this](const httplib::Request& req, httplib::Response& res) {
                           const std::size_t i = std::stoul(req.matches[1]);
                           ++hits_[i];
                           {
                             const std::lock_guard lock(mutex_);
                             last_request_ = req;
                           }
                           res.status = answers_[i].status;
                           if (!answers_[i].body.empty()) {
                             res.set_content(answers_[i].body, "application/json");
                           }
                         });
    server_.start();
  }

  // Endpoint i of the server, or a refused one for -1.
  std::string endpoint(int i) const {
    const std::string tail = "/api/app/update/{{target}}/{{arch}}/{{current_version}}";
    if (i < 0) {
      return "https://127.0.0.1:" + std::to_string(refused_port()) + tail;
    }
    return server_.url("/e" + std::to_string(i) + tail);
  }

  config::UpdaterConfig config_for(const std::vector<int>& endpoints) const {
    config::UpdaterConfig cfg;
    for (const int i : endpoints) {
      cfg.endpoints.push_back(config::Url::parse(endpoint(i)).value());
    }
    cfg.pubkey = "test-public-key";
    cfg.windows.installMode = config::InstallMode::kQuiet;
    cfg.windows.installerArgs = {"/D=C:\\Zarvo"};
    return cfg;
  }

  CheckerEnvironment environment() const {
    return CheckerEnvironment{
        .build = kWindowsNsis,
        .extra_ca_pem = tls_files().ca_pem,
        .process = {.arguments = {"/opt/zarvo/mirv", "--flag"},
                    .executable = std::filesystem::path("/opt/zarvo/mirv")},
        .pre_exit_hook = [this] { ++pre_exit_calls_; },
        .exit_abandoned_hook = [this] { ++abandoned_calls_; },
    };
  }

  std::expected<std::optional<PendingUpdate>, UpdateError> check(
      const std::vector<int>& endpoints) {
    const config::PackageInfo package{.name = "ZARVO TV", .version = "1.14.0"};
    auto checker = UpdateChecker::create(config_for(endpoints), package, environment());
    if (!checker) {
      ADD_FAILURE() << checker.error().message();
      return std::unexpected(checker.error());
    }
    return checker->check();
  }

  TestServer server_;
  std::vector<Answer> answers_;
  std::vector<std::atomic<int>> hits_;
  std::mutex mutex_;
  httplib::Request last_request_;
  mutable std::atomic<int> pre_exit_calls_ = 0;
  mutable std::atomic<int> abandoned_calls_ = 0;
};

std::string error_of(const std::expected<std::optional<PendingUpdate>, UpdateError>& r) {
  return r.has_value() ? "(no error)" : r.error().message();
}

constexpr std::string_view kSig = R"("signature": "sig-text")";

TEST_F(CheckerTest, RequestsTheFilledEndpointWithAcceptAndUserAgent) {
  serve({{204, ""}});
  const auto result = check({0});
  ASSERT_TRUE(result.has_value()) << error_of(result);
  EXPECT_FALSE(result->has_value());
  const std::lock_guard lock(mutex_);
  EXPECT_EQ(last_request_.path, "/e0/api/app/update/windows/x86_64/1.14.0");
  EXPECT_EQ(last_request_.get_header_value("Accept"), "application/json");
  EXPECT_EQ(last_request_.get_header_value("User-Agent"), user_agent());
  EXPECT_FALSE(last_request_.has_header("Accept-Encoding"));
}

// What one manifest leads to: an update with its version and URL, no update, or an error text.
struct Offer {
  std::string version;
  std::string url;
};
struct NoUpdate {};
struct Failure {
  std::string text;
  bool prefix = false;
};
using Outcome = std::variant<Offer, NoUpdate, Failure>;

TEST_F(CheckerTest, ReadsEachManifestForm) {
  const std::string fallback =
      "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found "
      "in the response `platforms` object";
  const std::string url_missing = "the `url` field was not set on the updater response";
  const std::string entry = R"({"url": "https://cdn.test/p.exe", "signature": "s"})";
  const std::vector<std::pair<std::string, Outcome>> kCases = {
      {R"({"version": "v1.15.0", "url": "https://cdn.test/a.exe", "signature": "x"})",
       Offer{"1.15.0", "https://cdn.test/a.exe"}},
      {R"({"version": "vv1.15.0", "url": "https://cdn.test/a.exe", "signature": "x"})",
       Offer{"1.15.0", "https://cdn.test/a.exe"}},
      {R"({"name": "1.15.0+build.5", "url": "https://cdn.test/a.exe", "signature": "x",
           "notes": null, "pub_date": null, "platforms": null, "extra": [1, 2]})",
       Offer{"1.15.0+build.5", "https://cdn.test/a.exe"}},
      {R"({"version": "1.15.0", "platforms": {"windows-x86_64": )" + entry + "}}",
       Offer{"1.15.0", "https://cdn.test/p.exe"}},
      {R"({"version": "1.15.0", "url": "https://cdn.test/top.exe", "platforms": {
           "windows-x86_64": {"url": "https://cdn.test/plain.exe", "signature": "a"},
           "windows-x86_64-nsis": {"url": "https://cdn.test/nsis.exe", "signature": "b"}}})",
       Offer{"1.15.0", "https://cdn.test/nsis.exe"}},
      {R"({"version": "1.15.0", "platforms": {"linux-x86_64": )" + entry + "}}", Failure{fallback}},
      {R"({"version": "1.15.0", "platforms": {}})", Failure{fallback}},
      {R"({"version": "1.15.0"})", Failure{url_missing}},
      {R"({"version": "1.15.0", "url": null, "signature": "x"})", Failure{url_missing}},
      {R"({"version": "1.15.0", "url": "https://cdn.test/a.exe"})",
       Failure{"the `signature` field was not set on the updater response"}},
      {R"({"version": "1.15.0", "name": "1.15.0", "url": "https://a.test/", "signature": "x"})",
       Failure{"duplicate field `version`"}},
      {R"({"url": "https://a.test/", "signature": "x"})", Failure{"missing field `version`"}},
      {R"({"version": "1.15.0", "platforms": {"windows-x86_64": {"signature": "s"}}})",
       Failure{"missing field `url`"}},
      {R"({"version": "1.15.0", "platforms": {"windows-x86_64": {"url": "https://a.test/"}}})",
       Failure{"missing field `signature`"}},
      {R"({"version": "1.15.0", "platforms": {"windows-x86_64":
           {"url": "/relative.exe", "signature": "s"}}})",
       Failure{config::Url::parse("/relative.exe").error().message()}},
      {R"({"version": "1.15.0", "url": "not a url", "platforms": {"windows-x86_64": )" + entry +
           "}}",
       Failure{config::Url::parse("not a url").error().message()}},
      {R"({"version": 115, "url": "https://a.test/", "signature": "x"})",
       Failure{"invalid type for `version`: found number, expected a string"}},
      {R"(["1.15.0"])", Failure{"invalid type: found array, expected an update manifest object"}},
      {R"({"version": "1.15", "url": "https://a.test/", "signature": "x"})",
       Failure{"unexpected end of input after the minor version number"}},
      {R"({"version": "1.15.0", "pub_date": "2025-13-01T00:00:00Z", "url": "https://a.test/",
           "signature": "x"})",
       Failure{"invalid value for `pub_date`: ", true}},
      {R"({"version": "1.14.0", "url": "https://a.test/", "signature": "x"})", NoUpdate{}},
      {R"({"version": "1.13.9", "url": "https://a.test/", "signature": "x"})", NoUpdate{}},
      {R"({"version": "1.14.0-rc.9", "url": "https://a.test/", "signature": "x"})", NoUpdate{}},
      {R"({"version": "1.14.0+1", "url": "https://a.test/", "signature": "x"})",
       Offer{"1.14.0+1", "https://a.test/"}},
      {R"({"version": "1.15.0-beta.1", "url": "https://a.test/", "signature": "x"})",
       Offer{"1.15.0-beta.1", "https://a.test/"}},
  };
  std::vector<Answer> answers;
  for (const auto& [body, outcome] : kCases) {
    answers.push_back({200, body});
  }
  serve(answers);
  for (std::size_t i = 0; i < kCases.size(); ++i) {
    const auto& [body, outcome] = kCases[i];
    SCOPED_TRACE(body);
    const auto result = check({static_cast<int>(i)});
    if (const auto* offer = std::get_if<Offer>(&outcome)) {
      ASSERT_TRUE(result.has_value()) << error_of(result);
      ASSERT_TRUE(result->has_value());
      EXPECT_EQ((*result)->version, offer->version);
      EXPECT_EQ((*result)->download_url.str(), offer->url);
    } else if (std::holds_alternative<NoUpdate>(outcome)) {
      ASSERT_TRUE(result.has_value()) << error_of(result);
      EXPECT_FALSE(result->has_value());
    } else {
      const auto& failure = std::get<Failure>(outcome);
      ASSERT_FALSE(result.has_value());
      if (failure.prefix) {
        EXPECT_TRUE(result.error().message().starts_with(failure.text)) << error_of(result);
        EXPECT_GT(result.error().message().size(), failure.text.size());
      } else {
        EXPECT_EQ(result.error().message(), failure.text);
      }
      EXPECT_TRUE(result.error().kind() == UpdateError::Kind::kManifest ||
                  result.error().kind() == UpdateError::Kind::kFallbackPlatforms);
    }
  }
}

TEST_F(CheckerTest, PendingUpdateCarriesEverythingTheInstallNeeds) {
  serve({{200, R"({"version": "1.15.0", "notes": "새 기능", "pub_date": "2025-03-01T12:00:00+09:00",
                   "platforms": {"windows-x86_64-nsis": {"url": "https://cdn.test/z.exe",
                                                         "signature": "sig-text"}}})"}});
  const auto result = check({0});
  ASSERT_TRUE(result.has_value()) << error_of(result);
  ASSERT_TRUE(result->has_value());
  const PendingUpdate& u = **result;
  EXPECT_EQ(u.version, "1.15.0");
  EXPECT_EQ(u.current_version, "1.14.0");
  ASSERT_TRUE(u.date.has_value());
  EXPECT_EQ(u.date->to_string(), "2025-03-01T12:00:00+09:00");
  EXPECT_EQ(u.notes, "새 기능");
  EXPECT_EQ(u.download_url.str(), "https://cdn.test/z.exe");
  EXPECT_EQ(u.signature, "sig-text");
  EXPECT_EQ(u.product_name, "ZARVO TV");
  EXPECT_FALSE(u.http_options.accept_invalid_certs);
  EXPECT_FALSE(u.http_options.accept_invalid_hostnames);
  EXPECT_EQ(u.http_options.extra_ca_pem, tls_files().ca_pem);
  EXPECT_EQ(u.pubkey, "test-public-key");
  EXPECT_EQ(u.install_mode, config::InstallMode::kQuiet);
  EXPECT_EQ(u.installer_args, std::vector<std::string>{"/D=C:\\Zarvo"});
  EXPECT_EQ(u.program_arguments, (std::vector<std::string>{"/opt/zarvo/mirv", "--flag"}));
  ASSERT_TRUE(u.pre_exit_hook);
  EXPECT_EQ(pre_exit_calls_, 0);
  u.pre_exit_hook();
  EXPECT_EQ(pre_exit_calls_, 1);
  ASSERT_TRUE(u.exit_abandoned_hook);
  u.exit_abandoned_hook();
  EXPECT_EQ(abandoned_calls_, 1);
}

TEST_F(CheckerTest, TriesEndpointsInOrder) {
  const std::string valid = R"({"version": "1.15.0", "url": "https://a.test/", "signature": "x"})";
  const std::string invalid = R"({"version": "1.15.0"})";
  const std::string url_missing = "the `url` field was not set on the updater response";
  serve({
      {204, ""},                              // e0
      {200, valid},                           // e1
      {404, "nope"},                          // e2
      {200, "<html><body>hi</body></html>"},  // e3
      {200, invalid},                         // e4
      {500, ""},                              // e5
  });
  struct Case {
    std::vector<int> endpoints;  // -1: refused
    Outcome outcome;
    std::vector<int> hits;  // requests per endpoint e0..e5
  };
  const auto body_error = [&](int i) {
    return Failure{"error decoding response body for url (" +
                   server_.url("/e" + std::to_string(i) + "/api/app/update/windows/x86_64/1.14.0") +
                   ")"};
  };
  const std::string refused_url = "https://127.0.0.1:" + std::to_string(refused_port()) +
                                  "/api/app/update/windows/x86_64/1.14.0";
  const Case kCases[] = {
      {{0, 1}, NoUpdate{}, {1, 0, 0, 0, 0, 0}},
      {{2}, Failure{"Could not fetch a valid release JSON from the remote"}, {0, 0, 1, 0, 0, 0}},
      {{2, 5}, Failure{"Could not fetch a valid release JSON from the remote"}, {0, 0, 1, 0, 0, 1}},
      {{3, 1}, body_error(3), {0, 0, 0, 1, 0, 0}},
      {{2, 1}, Offer{"1.15.0", "https://a.test/"}, {0, 1, 1, 0, 0, 0}},
      {{4, 1}, Offer{"1.15.0", "https://a.test/"}, {0, 1, 0, 0, 1, 0}},
      {{4, 2}, Failure{url_missing}, {0, 0, 1, 0, 1, 0}},
      {{4, 5, 0}, NoUpdate{}, {1, 0, 0, 0, 1, 1}},
      {{-1}, Failure{"error sending request for url (" + refused_url + ")"}, {0, 0, 0, 0, 0, 0}},
      {{-1, 2}, Failure{"error sending request for url (" + refused_url + ")"}, {0, 0, 1, 0, 0, 0}},
      {{-1, 1}, Offer{"1.15.0", "https://a.test/"}, {0, 1, 0, 0, 0, 0}},
      {{1, 3}, Offer{"1.15.0", "https://a.test/"}, {0, 1, 0, 0, 0, 0}},
  };
  for (const auto& c : kCases) {
    for (auto& h : hits_) {
      h = 0;
    }
    std::string trace = "endpoints";
    for (const int i : c.endpoints) {
      trace += " " + std::to_string(i);
    }
    SCOPED_TRACE(trace);
    const auto result = check(c.endpoints);
    if (const auto* offer = std::get_if<Offer>(&c.outcome)) {
      ASSERT_TRUE(result.has_value() && result->has_value()) << error_of(result);
      EXPECT_EQ((*result)->download_url.str(), offer->url);
    } else if (std::holds_alternative<NoUpdate>(c.outcome)) {
      ASSERT_TRUE(result.has_value()) << error_of(result);
      EXPECT_FALSE(result->has_value());
    } else {
      EXPECT_EQ(error_of(result), std::get<Failure>(c.outcome).text);
    }
    for (std::size_t i = 0; i < c.hits.size(); ++i) {
      EXPECT_EQ(hits_[i], c.hits[i]) << "endpoint e" << i;
    }
  }
}

TEST(UpdateCheckerCreate, ChecksEndpointsAndTheExecutable) {
  config::UpdaterConfig with_endpoint;
  with_endpoint.endpoints.push_back(config::Url::parse("https://zarvo.tv/u").value());
  const config::PackageInfo package{.name = "ZARVO TV", .version = "1.14.0"};
  const auto create = [&](const config::UpdaterConfig& cfg,
                          std::expected<std::filesystem::path, std::string> exe) {
    return UpdateChecker::create(
        cfg, package, {.build = kWindowsNsis, .process = {.executable = std::move(exe)}});
  };

  const auto none = create(config::UpdaterConfig{}, std::filesystem::path("/opt/z/mirv"));
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), UpdateError::no_endpoints());

  const auto io = create(with_endpoint, std::unexpected("No such file or directory"));
  ASSERT_FALSE(io.has_value());
  EXPECT_EQ(io.error(), UpdateError(UpdateError::Kind::kIo, "No such file or directory"));

  for (const char* parentless : {"mirv", "/", ""}) {
    const auto bad = create(with_endpoint, std::filesystem::path(parentless));
    ASSERT_FALSE(bad.has_value()) << parentless;
    EXPECT_EQ(bad.error(), UpdateError::extract_path());
  }

  const auto ok = create(with_endpoint, std::filesystem::path("/opt/z/mirv"));
  ASSERT_TRUE(ok.has_value()) << ok.error().message();
  EXPECT_EQ(ok->extract_folder(), "/opt/z");
}

TEST(CurrentProcess, ReportsThisTestProgram) {
  const ProcessInfo info = current_process();
  ASSERT_TRUE(info.executable.has_value()) << info.executable.error();
  EXPECT_TRUE(info.executable->is_absolute());
  EXPECT_EQ(info.executable->filename(), "update_exchange_tests");
  ASSERT_FALSE(info.arguments.empty());
  EXPECT_TRUE(info.arguments.front().ends_with("update_exchange_tests"));
}

}  // namespace
}  // namespace zarvo::update
