#include "update/package/prepare.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <regex>

#include "support/files.h"
#include "support/tools.h"

namespace zarvo::update {
namespace {

namespace fs = std::filesystem;
using namespace zarvo::testing;
using std::string_view_literals::operator""sv;

// One archive member. Storing is the default because prepare_package refuses compressed entries; a
// name that ends in a slash, such as "docs/", makes a folder entry.
struct ZipEntry {
  std::string name;
  std::string content;
  zip_int32_t method = ZIP_CM_STORE;
};

// Writes the archive with libzip and returns its bytes.
std::vector<std::byte> make_zip(const fs::path& file, const std::vector<ZipEntry>& entries) {
  int error = 0;
  // ZIP_TRUNCATE drops whatever archive an earlier round left at the same path; without it a
  // looping test would add to the old entries.
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  for (const auto& entry : entries) {
    // The last argument 0 leaves the buffer with the caller. libzip reads it only in zip_close, so
    // the entries must stay alive and unchanged until then.
    zip_source_t* source =
        zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, 0);
    EXPECT_GE(index, 0) << entry.name;
    EXPECT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.method, 0),
              0);
  }
  // Nothing is on disk before the close, so the bytes can be read back only after it.
  EXPECT_EQ(zip_close(archive), 0);
  return bytes_of(read_file(file));
}

class Prepare : public ::testing::Test {
 protected:
  std::expected<InstallerPackage, UpdateError> prepare(std::span<const std::byte> bytes,
                                                       PackageFormat kind) {
    return prepare_package(bytes, kind, temp_.path(), "ZARVO TV", "1.15.0");
  }

  // The one update folder made under the temporary folder.
  fs::path only_update_folder() {
    // Gathers every entry instead of taking the first, so that a stray file or second folder
    // beside the update folder fails the test. The check is an EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(temp_.path())) {
      found.push_back(entry.path());
    }
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? fs::path{} : found.front();
  }

  TempDir work_;  // archives are made here, away from the temporary folder under test
  TempDir temp_;
};

// The MSI case carries the same MZ bytes as the other: the kind passed in, not the content,
// decides the installer kind and the file extension. Both rounds share temp_, so the second folder
// is made beside the first.
TEST_F(Prepare, WritesAnInstallerIntoANewPrivateFolder) {
  const struct {
    PackageFormat kind;
    InstallerKind installer;
    std::string_view file_name;
  } cases[] = {
      {PackageFormat::kNsis, InstallerKind::kNsis, "ZARVO TV-1.15.0-installer.exe"},
      {PackageFormat::kMsi, InstallerKind::kMsi, "ZARVO TV-1.15.0-installer.msi"},
  };
  for (const auto& c : cases) {
    const auto bytes = bytes_of("MZ installer bytes");
    auto package = prepare(bytes, c.kind);
    ASSERT_TRUE(package) << package.error().message();
    EXPECT_EQ(package->kind, c.installer);
    EXPECT_EQ(package->path.filename(), c.file_name);
    EXPECT_EQ(read_file(package->path), "MZ installer bytes");

    const fs::path folder = package->path.parent_path();
    EXPECT_EQ(folder.parent_path(), temp_.path());
    EXPECT_TRUE(std::regex_match(folder.filename().string(),
                                 std::regex("ZARVO TV-1\\.15\\.0-updater-[A-Za-z0-9]{6}")))
        << folder;
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: all rights for the owner, none
    // for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
}

TEST_F(Prepare, ExtractsAStoredArchiveAndPicksTheTopLevelInstaller) {
  const struct {
    std::string_view installer;
    InstallerKind kind;
  } cases[] = {{"setup.exe", InstallerKind::kNsis}, {"setup.msi", InstallerKind::kMsi}};
  for (const auto& c : cases) {
    // The installer comes last, after a plain file, a folder entry and a nested file, so taking
    // the first entry would not pass.
    const auto zip = make_zip(work_.path() / "a.zip", {{"readme.txt", "read me"},
                                                       {"docs/", ""},
                                                       {"docs/guide.txt", "guide"},
                                                       {std::string(c.installer), "MZ setup"}});
    auto package = prepare(zip, PackageFormat::kZip);
    ASSERT_TRUE(package) << package.error().message();
    EXPECT_EQ(package->kind, c.kind);
    EXPECT_EQ(package->path.filename(), c.installer);
    EXPECT_EQ(read_file(package->path), "MZ setup");
    const fs::path folder = package->path.parent_path();
    EXPECT_EQ(read_file(folder / "readme.txt"), "read me");
    EXPECT_EQ(read_file(folder / "docs" / "guide.txt"), "guide");
  }
}

TEST_F(Prepare, ArchiveWithoutTopLevelInstallerHasNothingToInstall) {
  // Each entry misses by one trait: no installer extension, not at the top level, upper case, or
  // .exe not being the final extension.
  const auto zip = make_zip(
      work_.path() / "a.zip",
      {{"readme.txt", "x"}, {"sub/setup.exe", "MZ"}, {"SETUP.EXE", "MZ"}, {"setup.exe.txt", "x"}});
  auto package = prepare(zip, PackageFormat::kZip);
  ASSERT_FALSE(package);
  EXPECT_EQ(package.error().message(), "binary for the current target not found in the archive");
}

TEST_F(Prepare, RefusesEntriesThatLeadOutsideAndWritesNothing) {
  // The names cover a parent step, an absolute path, backslashes and a drive prefix.
  // "a/../../evil" goes down one level and up two, so it ends one level above the folder although
  // it starts inside; the last name does the same with mixed separators.
  const std::string_view names[] = {"../evil",  "/abs",   "a/../../evil",
                                    "..\\evil", "C:evil", "sub/..\\..\\evil"};
  for (const auto name : names) {
    SCOPED_TRACE(name);
    // Starts each round with an empty folder, since only_update_folder expects exactly one entry
    // and the previous round left its own.
    fs::remove_all(temp_.path());
    fs::create_directory(temp_.path());
    // The harmless installer precedes the bad entry, so the empty folder below shows that not even
    // the good part of a refused archive remains.
    const auto zip = make_zip(work_.path() / "evil.zip",
                              {{"setup.exe", "MZ setup"}, {std::string(name), "MZ evil"}});
    auto package = prepare(zip, PackageFormat::kZip);
    ASSERT_FALSE(package);
    EXPECT_EQ(package.error().kind(), UpdateError::Kind::kArchive);
    EXPECT_EQ(package.error().message(), "invalid Zip archive: the entry \"" + std::string(name) +
                                             "\" leads outside the folder");
    // An entry that escaped by one level would land in temp_ and break the count in
    // only_update_folder; the check after this one looks one level further up.
    EXPECT_TRUE(fs::is_empty(only_update_folder()));
    EXPECT_FALSE(fs::exists(temp_.path().parent_path() / "evil"));
  }
}

TEST_F(Prepare, RefusesCompressedEntries) {
  const auto zip = make_zip(work_.path() / "deflated.zip",
                            {{"setup.exe", std::string(4096, 'M'), ZIP_CM_DEFLATE}});
  auto package = prepare(zip, PackageFormat::kZip);
  ASSERT_FALSE(package);
  EXPECT_EQ(package.error().message(), "unsupported Zip archive: Compression method not supported");
  EXPECT_TRUE(fs::is_empty(only_update_folder()));
}

TEST_F(Prepare, RefusesAnUnreadableArchive) {
  // The first four bytes are a valid Zip start, but no archive structure follows, so the failure
  // comes from opening it. Only the prefix is compared, as the rest is the detailed reason.
  auto package = prepare(bytes_of("PK\x03\x04 no archive follows"sv), PackageFormat::kZip);
  ASSERT_FALSE(package);
  EXPECT_TRUE(package.error().message().starts_with("invalid Zip archive: "))
      << package.error().message();
}

}  // namespace
}  // namespace zarvo::update
