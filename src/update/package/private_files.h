#pragma once

// The installer folder, private to the user.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>

#include "update/update_error.h"

// The few file-system calls that make the installer folder private to the user; one
// implementation per platform.
namespace zarvo::update {

// The user's temporary folder.
std::filesystem::path temporary_folder();

enum class FolderCreation { kCreated, kNameTaken };

// Creates `path` as a new folder that only this user can enter. A name that exists already, of
// whatever type, is reported as taken and left alone.
[[nodiscard]] std::expected<FolderCreation, UpdateError> create_private_folder(
    const std::filesystem::path& path);

// A file created for writing that did not exist before (never a link that was planted there),
// readable and runnable by this user only.
class NewFile {
 public:
  [[nodiscard]] static std::expected<NewFile, UpdateError> create(
      const std::filesystem::path& path);

  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&&) = delete;
  ~NewFile();

  [[nodiscard]] std::expected<void, UpdateError> write(std::span<const std::byte> bytes);
  // Closing reports the write errors that only show at the end.
  [[nodiscard]] std::expected<void, UpdateError> close();

 private:
  explicit NewFile(int handle) : handle_(handle) {}
  int handle_;
};

// The operating system's text for the last failed call of the C library (errno).
UpdateError last_os_error();

namespace detail {

// The platform's write and close on a file handle, as the C library reports them: the number of
// bytes written (some of them, never more), or -1 with errno set; 0, or -1 with errno set.
long write_some(int handle, std::span<const std::byte> bytes);
int close_handle(int handle);

}  // namespace detail

}  // namespace zarvo::update
