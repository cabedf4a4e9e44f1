/*
 * Feeds updater settings, as JSON text or as a struct filled in code, to the configuration code
 * and checks which are accepted, what they become and which error a refusal carries. JSON cases go
 * through read or straight to updater_config_from_json, and the validation test calls
 * validate_updater_config with no JSON involved. The plain http rule is tested on both paths
 * against the same error kind and text. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/updater_config.h"

namespace zarvo::config {
namespace {

using nlohmann::json;

// json::parse throws on text that is not JSON, so each text passed here must be well formed. A
// failure in the returned value is then a refusal of the content, not a syntax error.
std::expected<UpdaterConfig, ConfigError> read(const char* text) {
  return updater_config_from_json(json::parse(text));
}

TEST(UpdaterConfig, AbsentWindowsMeansPassiveWithoutArguments) {
  auto cfg = read(R"({"endpoints": ["https://h/u"], "pubkey": "K"})");
  // The assertion stops the test before cfg is dereferenced below. The streamed part is evaluated
  // only on failure, so error() is not called on a result that holds a value.
  ASSERT_TRUE(cfg.has_value()) << cfg.error().message();
  EXPECT_EQ(cfg->windows.installMode, InstallMode::kPassive);
  EXPECT_TRUE(cfg->windows.installerArgs.empty());
  // Must stay an ASSERT: the next line indexes element 0, which is undefined on an empty vector.
  ASSERT_EQ(cfg->endpoints.size(), 1u);
  EXPECT_EQ(cfg->endpoints[0].host(), "h");
  EXPECT_FALSE(cfg->dangerousAcceptInvalidCerts);
}

TEST(UpdaterConfig, ReadsInstallModesAndArguments) {
  struct Case {
    const char* mode;
    InstallMode expected;
  };
  for (const Case& c : {Case{"basicUi", InstallMode::kBasicUi}, Case{"quiet", InstallMode::kQuiet},
                        Case{"passive", InstallMode::kPassive}}) {
    // A braced list made up only of pairs that start with a string becomes a JSON object, while
    // the one-element list {"/D=x"} becomes an array. The outer value is therefore an object and
    // installerArgs an array of one string.
    json v = {{"pubkey", "K"}, {"windows", {{"installMode", c.mode}, {"installerArgs", {"/D=x"}}}}};
    auto cfg = updater_config_from_json(v);
    ASSERT_TRUE(cfg.has_value()) << cfg.error().message();
    EXPECT_EQ(cfg->windows.installMode, c.expected) << c.mode;
    EXPECT_EQ(cfg->windows.installerArgs, std::vector<std::string>{"/D=x"});
  }
  // An unknown mode is an error; it does not fall back to passive as an absent "windows" does.
  EXPECT_FALSE(read(R"({"pubkey": "K", "windows": {"installMode": "loud"}})").has_value());
}

TEST(UpdaterConfig, DangerousSwitchesInBothSpellings) {
  struct Case {
    const char* json;
    bool insecure, certs, hostnames;
  };
  // Each text sets one switch and all three fields are compared, so a spelling wired to the wrong
  // field fails twice: once where it is missing and once where it turns up.
  for (const Case& c : {
           Case{R"({"pubkey":"K","dangerousInsecureTransportProtocol":true})", true, false, false},
           Case{R"({"pubkey":"K","dangerous-insecure-transport-protocol":true})", true, false,
                false},
           Case{R"({"pubkey":"K","dangerousAcceptInvalidCerts":true})", false, true, false},
           Case{R"({"pubkey":"K","dangerous-accept-invalid-certs":true})", false, true, false},
           Case{R"({"pubkey":"K","dangerousAcceptInvalidHostnames":true})", false, false, true},
           Case{R"({"pubkey":"K","dangerous-accept-invalid-hostnames":true})", false, false, true},
       }) {
    auto cfg = read(c.json);
    ASSERT_TRUE(cfg.has_value()) << c.json;
    EXPECT_EQ(cfg->dangerousInsecureTransportProtocol, c.insecure) << c.json;
    EXPECT_EQ(cfg->dangerousAcceptInvalidCerts, c.certs) << c.json;
    EXPECT_EQ(cfg->dangerousAcceptInvalidHostnames, c.hostnames) << c.json;
  }
}

TEST(UpdaterConfig, UnknownKeysAreSkipped) {
  // "Pubkey" differs from the real key only in case and holds a number, which would be refused as
  // a pubkey. Success with "K" shows that keys are matched by exact case.
  auto cfg = read(R"({"pubkey": "K", "somethingElse": [1, 2], "Pubkey": 3})");
  ASSERT_TRUE(cfg.has_value()) << cfg.error().message();
  EXPECT_EQ(cfg->pubkey, "K");
}

TEST(UpdaterConfig, PlainHttpEndpointIsRefusedUnlessAllowed) {
  // The https endpoint comes first, so a check of the first entry alone would miss the plain http
  // one behind it.
  auto refused = read(R"({"endpoints": ["https://a/x", "http://b/y"], "pubkey": "K"})");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            ConfigError(ConfigError::Kind::kInsecureEndpoint, std::string(kInsecureEndpointText)));

  auto allowed = read(
      R"({"endpoints": ["http://b/y"], "pubkey": "K", "dangerous-insecure-transport-protocol": true})");
  ASSERT_TRUE(allowed.has_value()) << allowed.error().message();
  EXPECT_EQ(allowed->endpoints[0].scheme(), "http");
}

// The same rule for settings made in code, as the compiled-in ones are.
TEST(UpdaterConfig, ValidationRefusesAPlainHttpEndpointMadeInCode) {
  struct Case {
    const char* what;
    std::vector<const char*> endpoints;
    bool insecure_allowed;
    bool valid;
  };
  for (const Case& c : {
           Case{"no endpoint", {}, false, true},
           Case{"https only", {"https://a/x", "https://b/y"}, false, true},
           Case{"one plain http among them", {"https://a/x", "http://b/y"}, false, false},
           Case{"plain http, allowed", {"http://b/y"}, true, true},
       }) {
    UpdaterConfig cfg;
    cfg.pubkey = "K";
    cfg.dangerousInsecureTransportProtocol = c.insecure_allowed;
    for (const char* e : c.endpoints) {
      cfg.endpoints.push_back(Url::parse(e).value());
    }
    const auto checked = validate_updater_config(cfg);
    EXPECT_EQ(checked.has_value(), c.valid) << c.what;
    // error() may be read only when there is no value. A wrong verdict has already been reported
    // by the line above.
    if (!checked) {
      EXPECT_EQ(checked.error(), ConfigError(ConfigError::Kind::kInsecureEndpoint,
                                             std::string(kInsecureEndpointText)))
          << c.what;
    }
  }
}

TEST(UpdaterConfig, MalformedValuesAreErrors) {
  // In order: no pubkey, a pubkey that is a number, endpoints that is not an array, an endpoint
  // that does not parse as a URL, a switch that is a string, and a top level that is not an
  // object.
  for (const char* text : {R"({"endpoints": ["https://a/x"]})", R"({"pubkey": 5})",
                           R"({"pubkey": "K", "endpoints": "https://a"})",
                           R"({"pubkey": "K", "endpoints": ["not a url"]})",
                           R"({"pubkey": "K", "dangerousAcceptInvalidCerts": "yes"})", "[]"}) {
    EXPECT_FALSE(read(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace zarvo::config
