/*
 * Checks where a window's data and cache folders are placed and how the data folder is created on
 * disk. The resolution table runs on a made-up environment and touches no files, while the fixture
 * tests work in a temporary folder of their own and look at real permission bits and failures.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "shell/gtk/data_folder.h"

namespace zarvo::shell {
namespace {

namespace fs = std::filesystem;

// The lambda holds its own copy of the map, so the lookup stays valid after the argument is gone.
// It tells an unset variable (nullopt) from one set to an empty string, which the table uses for
// XDG_CACHE_HOME.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end())
      return std::nullopt;
    return it->second;
  };
}

TEST(DataFolder, ResolutionTable) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> data_directory;
    std::optional<std::pair<std::string, std::string>> expected;
  };
  const Case cases[] = {
      {{{"HOME", "/home/u"}},
       std::nullopt,
       std::pair{"/home/u/.local/share/tv.zarvo.mirv", "/home/u/.cache/tv.zarvo.mirv"}},
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/c"}},
       std::nullopt,
       std::pair{"/d/tv.zarvo.mirv", "/c/tv.zarvo.mirv"}},
      // Relative base folders are invalid and ignored.
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "rel"}, {"XDG_CACHE_HOME", ""}},
       std::nullopt,
       std::pair{"/home/u/.local/share/tv.zarvo.mirv", "/home/u/.cache/tv.zarvo.mirv"}},
      {{}, std::nullopt, std::nullopt},
      {{{"HOME", "relative"}}, std::nullopt, std::nullopt},
      {{}, "/explicit", std::pair{"/explicit", "/explicit/cache"}},
  };
  for (const Case& c : cases) {
    config::WindowEntry w;
    w.dataDirectory = c.data_directory;
    auto folders = resolve_data_folders(w, "tv.zarvo.mirv", env_of(c.env));
    // Checks presence first: after this, folders holding a value means c.expected does too, so its
    // members can be read below.
    ASSERT_EQ(folders.has_value(), c.expected.has_value());
    if (folders) {
      EXPECT_EQ(folders->data, c.expected->first);
      EXPECT_EQ(folders->cache, c.expected->second);
    }
  }
}

class DataFolderOnDisk : public testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // folder.
    root_ =
        fs::temp_directory_path() / ("zarvo-data-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    // One test takes write permission off root_. It is given back first because entries can be
    // removed only from a writable folder.
    fs::permissions(root_, fs::perms::owner_all);
    fs::remove_all(root_);
  }
  fs::path root_;
};

TEST_F(DataFolderOnDisk, CreatesMissingParentsPrivately) {
  const fs::path folder = root_ / "share" / "tv.zarvo.mirv";
  ASSERT_TRUE(create_data_folder(folder).has_value());
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode. The comparison is exact, so access for group
  // or others fails it; the parent made on the way is held to the same below.
  EXPECT_EQ(st.st_mode & 0777, 0700);
  ASSERT_EQ(::stat((root_ / "share").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700);
  // A second run reuses it.
  EXPECT_TRUE(create_data_folder(folder).has_value());
}

TEST_F(DataFolderOnDisk, FailsWhenAFileIsInTheWay) {
  { std::ofstream(root_ / "share") << "x"; }
  auto made = create_data_folder(root_ / "share" / "id");
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().kind(), ShellError::Kind::kDataFolder);
}

TEST_F(DataFolderOnDisk, FailsWhenTheParentIsNotWritable) {
  // Root is not bound by permission bits, so the folder would be created and the expectation would
  // fail.
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root may write anywhere";
  }
  // Read and execute still let the path be looked up; only creating an entry in it is denied.
  fs::permissions(root_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(create_data_folder(root_ / "id").has_value());
}

}  // namespace
}  // namespace zarvo::shell
