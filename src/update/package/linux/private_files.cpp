/*
 * Makes folders and files that give group and others no access, through POSIX calls whose failures
 * are read from errno.
 */
#include "update/package/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "update/update_error.h"

namespace zarvo::update {

std::filesystem::path temporary_folder() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0') {
    return tmpdir;
  }
  return "/tmp";
}

std::expected<FolderCreation, UpdateError> create_private_folder(
    const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) == 0) {
    return FolderCreation::kCreated;
  }
  // Anything already at that name, even a dangling symlink, gives EEXIST; it is left untouched and
  // reported as a result, not an error.
  if (errno == EEXIST) {
    return FolderCreation::kNameTaken;
  }
  return std::unexpected(last_os_error());
}

std::expected<NewFile, UpdateError> NewFile::create(const std::filesystem::path& path) {
  // O_EXCL makes an existing name fail instead of being opened; 0700 keeps the owner's execute
  // bit, so the file can be run.
  const int handle =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (handle < 0) {
    return std::unexpected(last_os_error());
  }
  return NewFile(handle);
}

namespace detail {

long write_some(int handle, std::span<const std::byte> bytes) {
  return static_cast<long>(::write(handle, bytes.data(), bytes.size()));
}

int close_handle(int handle) {
  return ::close(handle);
}

}  // namespace detail

}  // namespace zarvo::update
