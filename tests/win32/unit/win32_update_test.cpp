// The installer folder's file calls and the process information on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "update/package/private_files.h"
#include "update/package/process_info.h"

namespace zarvo::update {
namespace {

namespace fs = std::filesystem;

TEST(Win32PrivateFiles, TemporaryFolderIsTheSystems) {
  wchar_t buffer[MAX_PATH + 1] = {};
  // The system returns this path with a trailing backslash, and path comparison tells "C:\T\" from
  // "C:\T", so temporary_folder must keep the separator.
  ASSERT_GT(::GetTempPathW(MAX_PATH + 1, buffer), 0u);
  EXPECT_EQ(temporary_folder(), fs::path(buffer));
  EXPECT_TRUE(fs::is_directory(temporary_folder()));
}

TEST(Win32PrivateFiles, FolderCreatedExclusively) {
  // The Hangul suffix makes the name one that a narrow conversion could lose.
  const fs::path folder = temporary_folder() / L"ZARVO TV-1.15.0-updater-\uD55C\uAE00";
  // A folder left by an earlier run would turn the first creation into kNameTaken.
  fs::remove_all(folder);
  auto first = create_private_folder(folder);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  EXPECT_EQ(*first, FolderCreation::kCreated);
  auto again = create_private_folder(folder);
  ASSERT_TRUE(again.has_value());
  // A taken name is a normal answer and not an error; the error side is left for real failures
  // such as the missing parent below.
  EXPECT_EQ(*again, FolderCreation::kNameTaken);

  const fs::path file = folder / "ZARVO TV-1.15.0-installer.exe";
  auto created = NewFile::create(file);
  ASSERT_TRUE(created.has_value()) << created.error().message();
  // The zero in the middle shows that the length comes from the span and not from a terminator.
  const std::byte bytes[] = {std::byte{'M'}, std::byte{'Z'}, std::byte{0}, std::byte{'\n'}};
  ASSERT_TRUE(created->write(bytes).has_value());
  ASSERT_TRUE(created->close().has_value());
  EXPECT_EQ(fs::file_size(file), 4u);               // binary: the line feed stays one byte
  EXPECT_FALSE(NewFile::create(file).has_value());  // never opens what is there
  // A plain file takes the name just as a folder does. If the call failed, value_or would give
  // kCreated, which differs from the expected value, so an error fails the check too.
  EXPECT_EQ(create_private_folder(file).value_or(FolderCreation::kCreated),
            FolderCreation::kNameTaken);

  // Only the last path component is ever created: "no" does not exist, so the call fails instead
  // of making both levels.
  auto missing = create_private_folder(folder / "no" / "parent");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), UpdateError::Kind::kIo);
  EXPECT_FALSE(missing.error().message().empty());
  fs::remove_all(folder);
}

TEST(Win32ProcessInfo, NamesThisExecutableAndItsArguments) {
  const ProcessInfo info = current_process();
  ASSERT_TRUE(info.executable.has_value()) << info.executable.error();
  wchar_t buffer[MAX_PATH + 1] = {};
  ASSERT_GT(::GetModuleFileNameW(nullptr, buffer, MAX_PATH + 1), 0u);
  EXPECT_EQ(*info.executable, fs::path(buffer));
  EXPECT_TRUE(info.executable->has_parent_path());
  // The program path first, then what the test runner was given, in order.
  ASSERT_FALSE(info.arguments.empty());
  // Ties the test to the name of the built test program; renaming that executable means changing
  // this text.
  EXPECT_EQ(fs::path(info.arguments[0]).stem().string(), "windows_unit_tests");
  // __argc is the C runtime's own count and includes the program name, so the arguments must be
  // complete and not only those after it.
  EXPECT_EQ(static_cast<int>(info.arguments.size()), __argc);
}

}  // namespace
}  // namespace zarvo::update
