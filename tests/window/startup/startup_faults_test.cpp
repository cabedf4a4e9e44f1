// The real client started where its folders cannot be made, its environment is nonsense or there
// is no display: it either runs as documented or ends with the fatal report, and never hangs.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/desktop.h"
#include "support/files.h"
#include "support/https_server.h"
#include "support/tools.h"

namespace zarvo::testing {
namespace {

constexpr std::string_view kIdentifier = "tv.zarvo.mirv";

class StartupFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    // Whatever the engine writes relative to the working folder lands in the test's home.
    ASSERT_EQ(::chdir(home_.path().c_str()), 0);
    std::ofstream(home_.path() / "a-file") << "not a folder\n";
  }
  void TearDown() override { [[maybe_unused]] const int rc = ::chdir("/"); }

  ClientProcess start(const EnvChanges& env) {
    return ClientProcess(MIRV_STARTUP, home_.path(), env);
  }

  TempDir home_{"zarvo-home"};
};

TEST_F(StartupFaults, UnusableFoldersOrNoDisplayEndWithTheFatalReport) {
  const std::string under_file = (home_.path() / "a-file" / "below").string();
  struct Case {
    const char* name;
    EnvChanges env;
    std::string report;
  } cases[] = {
      {"data folder under a file",
       {{"XDG_DATA_HOME", under_file}},
       "failed to set up the application: could not create the data folder " + under_file +
           ": Not a directory"},
      {"cache folder under a file",
       {{"XDG_CACHE_HOME", under_file}},
       "failed to set up the application: could not create the data folder " + under_file +
           ": Not a directory"},
      {"no display",
       {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
       "failed to set up the application: the window system cannot be opened (no display)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = start(c.env);
    const auto status = client.wait_exit(30s);
    ASSERT_TRUE(status.has_value()) << "the client did not end";
    EXPECT_EQ(*status, -SIGABRT);
    const std::string err = client.stderr_text();
    EXPECT_NE(err.find("thread 'main' failed at "), std::string::npos) << err;
    EXPECT_NE(err.find(c.report), std::string::npos) << err;
    EXPECT_FALSE(wait_for_window(kMainTitle, 0ms).has_value());
  }
}

TEST_F(StartupFaults, NonsenseXdgFoldersFallBackToTheHomeFolder) {
  // Relative base folders are invalid and ignored; the others name places that do not exist.
  auto client = start({{"XDG_DATA_HOME", "relative/data"},
                       {"XDG_CACHE_HOME", "\x01\x02 cache"},
                       {"XDG_CONFIG_HOME", "/nonexistent/zarvo-config"},
                       {"XDG_RUNTIME_DIR", "also/relative"},
                       {"XDG_DATA_DIRS", ":::"}});
  ASSERT_TRUE(wait_for_window(kMainTitle, 20s).has_value()) << client.stderr_text();
  struct stat st {};
  ASSERT_EQ(::stat((home_.path() / ".local/share" / kIdentifier).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700);
  ASSERT_EQ(::stat((home_.path() / ".cache" / kIdentifier).c_str(), &st), 0);
  EXPECT_FALSE(std::filesystem::exists(home_.path() / "relative"));
  close_window(kMainTitle);
  EXPECT_EQ(client.wait_exit(15s), 0) << client.stderr_text();
}

}  // namespace
}  // namespace zarvo::testing
