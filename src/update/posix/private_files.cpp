/*
 * Implements the private folder and file calls with POSIX system calls, turning a failed call's
 * errno into an UpdateError. Creation is exclusive for folders and files alike, so an existing
 * name is never reused. A NewFile owns its descriptor from create() until close() or the
 * destructor, with -1 marking one that owns nothing.
 */
#include "update/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "update/update_error.h"

namespace zarvo::update {

std::filesystem::path temporary_folder() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0') {
    return tmpdir;
  }
  return "/tmp";
}

UpdateError last_os_error() {
  // Reads errno, so it has to run before another call can overwrite it.
  return io_error(std::generic_category().message(errno));
}

std::expected<FolderCreation, UpdateError> create_private_folder(
    const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) == 0) {
    return FolderCreation::kCreated;
  }
  if (errno == EEXIST) {
    return FolderCreation::kNameTaken;
  }
  return std::unexpected(last_os_error());
}

std::expected<NewFile, UpdateError> NewFile::create(const std::filesystem::path& path) {
  // O_EXCL makes an existing name fail, even a dangling link. The owner's execute bit is set
  // because an installer is run from such a file.
  const int handle =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (handle < 0) {
    return std::unexpected(last_os_error());
  }
  return NewFile(handle);
}

NewFile::NewFile(NewFile&& other) noexcept : handle_(other.handle_) {
  other.handle_ = -1;
}

NewFile::~NewFile() {
  if (handle_ >= 0) {
    ::close(handle_);
  }
}

std::expected<void, UpdateError> NewFile::write(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(handle_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(last_os_error());
    }
    // A write may take only part of the bytes; the loop goes on with the rest.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, UpdateError> NewFile::close() {
  const int handle = handle_;
  // Cleared first, so the destructor does not close the descriptor again, even when close fails.
  handle_ = -1;
  if (::close(handle) != 0) {
    return std::unexpected(last_os_error());
  }
  return {};
}

}  // namespace zarvo::update
