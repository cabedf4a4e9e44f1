/*
 * Checks how an installer package, an install mode and the program's own start command become the
 * file to launch and its arguments. A shared table pins the two escaping rules on their own; the
 * later tests then check whole command lines, where those escaped arguments take their place among
 * the switches. Order and spacing are compared exactly.
 */
#include "update/package/command_line.h"

#include <gtest/gtest.h>

namespace zarvo::update {
namespace {

using config::InstallMode;

// Both expected columns belong to the same raw argument, so a new row has to state the result for
// both installers.
struct EscapeCase {
  std::string_view argument;
  std::string_view nsis;
  std::string_view msi;
};

// One row per argument: how the NSIS command line and the LAUNCHAPPARGS property carry it.
const EscapeCase kEscapeCases[] = {
    {"", R"("")", R"("""")"},
    {"--start-minimized", "--start-minimized", "--start-minimized"},
    {R"(C:\My Files\a.txt)", R"("C:\My Files\a.txt")", R"(""C:\My Files\a.txt"")"},
    {"a\tb", "\"a\tb\"", "a\tb"},
    {"/flag", R"("/flag")", "/flag"},
    {R"(say "hi")", R"("say \"hi\"")", R"(""say """"hi"""""")"},
    {R"(x"y)", R"(x\"y)", R"(""x""""y"")"},
    {R"(a\"b)", R"(a\\\"b)", R"(""a\""""b"")"},
    {R"(C:\dir\)", R"(C:\dir\)", R"(C:\dir\)"},
    {R"(C:\My Dir\)", R"("C:\My Dir\\")", R"(""C:\My Dir\"")"},
    {R"(C:\My Dir\\)", R"("C:\My Dir\\\\")", R"(""C:\My Dir\\"")"},
    {"-key=value with space", R"("-key=value with space")", R"(-key=""value with space"")"},
    {R"(-a=b"c)", R"(-a=b\"c)", R"(-a=""b""""c"")"},
};

TEST(CommandLine, EscapesForNsis) {
  for (const auto& c : kEscapeCases) {
    EXPECT_EQ(escape_nsis_argument(c.argument), c.nsis) << c.argument;
  }
}

// The property value is itself quoted, so each enclosing quote is written twice and a quote inside
// the argument four times; backslashes stay single. For -key=value with space, only the part after
// the equals sign is quoted.
TEST(CommandLine, EscapesForMsiexecProperty) {
  for (const auto& c : kEscapeCases) {
    EXPECT_EQ(escape_msi_argument(c.argument), c.msi) << c.argument;
  }
}

// The space in both paths matters: the msiexec tests expect the path quoted after /i, while the
// NSIS test expects the bare path as the file to launch.
const InstallerPackage kNsis{InstallerKind::kNsis, "/tmp/u/ZARVO TV-1.15.0-installer.exe"};
const InstallerPackage kMsi{InstallerKind::kMsi, "/tmp/u/ZARVO TV-1.15.0-installer.msi"};
// The first element is the program itself and is never passed on, so this start leaves nothing
// after /ARGS.
const std::vector<std::string> kPlainStart{"/opt/zarvo/mirv"};
const std::vector<std::string> kStartWithArguments{"/opt/zarvo/mirv", "--start-minimized",
                                                   R"(C:\My Files\a.txt)"};
const std::vector<std::string> kNoInstallerArguments;

TEST(CommandLine, NsisSwitchesFollowTheInstallMode) {
  const struct {
    InstallMode mode;
    std::string_view parameters;
  } cases[] = {
      {InstallMode::kPassive, "/P /R /UPDATE /ARGS"},
      {InstallMode::kQuiet, "/S /R /UPDATE /ARGS"},
      {InstallMode::kBasicUi, "/UPDATE /ARGS"},
  };
  for (const auto& c : cases) {
    const auto launch =
        installer_launch(kNsis, c.mode, kPlainStart, kNoInstallerArguments, std::nullopt);
    EXPECT_EQ(launch.file, kNsis.path.string());
    EXPECT_EQ(join_arguments(launch.arguments), c.parameters);
  }
}

// Installer arguments come last, after the program's own, and are passed as given. The path with a
// space is already quoted inside its list element.
TEST(CommandLine, NsisPassesProgramArgumentsOnThenInstallerArguments) {
  const std::vector<std::string> installer_arguments{"/D=C:\\Apps"};
  const auto launch = installer_launch(kNsis, InstallMode::kPassive, kStartWithArguments,
                                       installer_arguments, std::nullopt);
  EXPECT_EQ(launch.arguments,
            (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS", "--start-minimized",
                                      R"("C:\My Files\a.txt")", "/D=C:\\Apps"}));
}

TEST(CommandLine, MsiexecFromTheSystemFolder) {
  const auto launch = installer_launch(kMsi, InstallMode::kPassive, kPlainStart,
                                       kNoInstallerArguments, "C:\\Windows");
  EXPECT_EQ(launch.file, R"(C:\Windows\System32\msiexec.exe)");
  EXPECT_EQ(join_arguments(launch.arguments),
            R"(/i "/tmp/u/ZARVO TV-1.15.0-installer.msi" /passive /promptrestart )"
            R"(AUTOLAUNCHAPP=True LAUNCHAPPARGS="")");
  // With no system folder known, the bare name is used.
  EXPECT_EQ(msiexec_path(std::nullopt), "msiexec.exe");
}

// Installer arguments go before the two properties. The three quotes at the end are the doubled
// quote closing the path and the single one closing the property.
TEST(CommandLine, MsiexecCarriesArgumentsInItsProperty) {
  const std::vector<std::string> installer_arguments{"/L*v", "log.txt"};
  const struct {
    InstallMode mode;
    std::string_view parameters;
  } cases[] = {
      {InstallMode::kQuiet,
       R"(/i "/tmp/u/ZARVO TV-1.15.0-installer.msi" /quiet /promptrestart /L*v log.txt )"
       R"(AUTOLAUNCHAPP=True LAUNCHAPPARGS="--start-minimized ""C:\My Files\a.txt""")"},
      {InstallMode::kBasicUi,
       R"(/i "/tmp/u/ZARVO TV-1.15.0-installer.msi" /qb+ /promptrestart /L*v log.txt )"
       R"(AUTOLAUNCHAPP=True LAUNCHAPPARGS="--start-minimized ""C:\My Files\a.txt""")"},
  };
  for (const auto& c : cases) {
    const auto launch =
        installer_launch(kMsi, c.mode, kStartWithArguments, installer_arguments, std::nullopt);
    EXPECT_EQ(join_arguments(launch.arguments), c.parameters);
  }
}

}  // namespace
}  // namespace zarvo::update
