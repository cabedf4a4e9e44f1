#include "update/exchange/endpoint.h"

#include <gtest/gtest.h>

namespace zarvo::update {
namespace {

const BuildConstants kWindowsNsis{"windows", "x86_64", PackageKind::kNsis};
const BuildConstants kLinuxUnpackaged{"linux", "x86_64", PackageKind::kNone};

TEST(Endpoint, FillsTemplates) {
  struct Case {
    std::string_view endpoint;
    std::string_view version;
    const BuildConstants& build;
    std::string_view expected;
  };
  const Case kCases[] = {
      {"https://zarvo.tv/api/app/update/{{target}}/{{arch}}/{{current_version}}", "1.14.0",
       kWindowsNsis, "https://zarvo.tv/api/app/update/windows/x86_64/1.14.0"},
      {"https://zarvo.tv/update?v={{current_version}}", "1.14.0", kWindowsNsis,
       "https://zarvo.tv/update?v=1.14.0"},
      {"https://zarvo.tv/{{target}}/u?t={{target}}&a={{arch}}&b={{bundle_type}}", "1.14.0",
       kWindowsNsis, "https://zarvo.tv/windows/u?t=windows&a=x86_64&b=nsis"},
      {"https://zarvo.tv/{{current_version}}?v={{current_version}}", "1.0.0+7", kWindowsNsis,
       "https://zarvo.tv/1.0.0%2B7?v=1.0.0%2B7"},
      {"https://zarvo.tv/{{bundle_type}}/{{target}}-{{arch}}", "1.14.0", kLinuxUnpackaged,
       "https://zarvo.tv/unknown/linux-x86_64"},
      {"https://127.0.0.1:8443/{{current_version}}", "1.0.0-\x01\x7f\xc3\xa9", kWindowsNsis,
       "https://127.0.0.1:8443/1.0.0-%01%7F%C3%A9"},
      // Braces that are no placeholder stay encoded in the path and literal in the query.
      {"https://zarvo.tv/{x}/{{target}}?q={y}", "1.14.0", kWindowsNsis,
       "https://zarvo.tv/%7Bx%7D/windows?q={y}"},
      // Placeholder names are matched exactly.
      {"https://zarvo.tv/{{Target}}/{{target }}", "1.14.0", kWindowsNsis,
       "https://zarvo.tv/%7B%7BTarget%7D%7D/%7B%7Btarget%20%7D%7D"},
  };
  for (const auto& c : kCases) {
    const auto endpoint = config::Url::parse(c.endpoint);
    ASSERT_TRUE(endpoint.has_value()) << c.endpoint;
    const auto filled = fill_endpoint(*endpoint, c.version, c.build);
    ASSERT_TRUE(filled.has_value()) << c.endpoint << ": " << filled.error().message();
    EXPECT_EQ(filled->str(), c.expected);
  }
}

TEST(Endpoint, ResultThatIsNoUrlIsTheUrlError) {
  const auto endpoint = config::Url::parse("https://zarvo.tv/{{arch}}");
  ASSERT_TRUE(endpoint.has_value());
  const BuildConstants broken{"windows", "x86\n64", PackageKind::kNsis};
  const auto filled = fill_endpoint(*endpoint, "1.14.0", broken);
  ASSERT_FALSE(filled.has_value());
  EXPECT_EQ(filled.error().kind(), UpdateError::Kind::kUrl);
  EXPECT_EQ(filled.error().message(),
            config::Url::parse("https://zarvo.tv/x86\n64").error().message());
}

TEST(BuildConstants, PlatformKeysAndBundleType) {
  EXPECT_EQ(kWindowsNsis.platform_keys(),
            (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
  EXPECT_EQ(kLinuxUnpackaged.platform_keys(), (std::vector<std::string>{"linux-x86_64"}));
  EXPECT_EQ(kLinuxUnpackaged.bundle_type(), "unknown");

  const config::BuildSettings settings{
      .update_target = "windows", .update_arch = "aarch64", .package_kind = "msi"};
  const BuildConstants built = build_constants_from(settings);
  EXPECT_EQ(built.target, "windows");
  EXPECT_EQ(built.arch, "aarch64");
  EXPECT_EQ(built.bundle_type(), "msi");
  for (const auto& [name, kind] : std::initializer_list<std::pair<std::string_view, PackageKind>>{
           {"deb", PackageKind::kDeb},
           {"rpm", PackageKind::kRpm},
           {"appimage", PackageKind::kAppImage},
           {"msi", PackageKind::kMsi},
           {"nsis", PackageKind::kNsis},
           {"none", PackageKind::kNone}}) {
    EXPECT_EQ(package_kind_from_name(name), kind) << name;
    EXPECT_EQ(installer_name(kind).value_or("unknown"), name == "none" ? "unknown" : name);
  }
}

}  // namespace
}  // namespace zarvo::update
