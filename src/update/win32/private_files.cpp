#include "update/private_files.h"

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>

#include "update/package_errors.h"

namespace zarvo::update {

// The per-user temporary folder, which only its user can enter.
std::filesystem::path temporary_folder() {
  std::error_code error;
  return std::filesystem::temp_directory_path(error);
}

UpdateError last_os_error() {
  return io_error(std::generic_category().message(errno));
}

std::expected<FolderCreation, UpdateError> create_private_folder(
    const std::filesystem::path& path) {
  if (::_wmkdir(path.c_str()) == 0) {
    return FolderCreation::kCreated;
  }
  if (errno == EEXIST) {
    return FolderCreation::kNameTaken;
  }
  return std::unexpected(last_os_error());
}

std::expected<NewFile, UpdateError> NewFile::create(const std::filesystem::path& path) {
  // _O_EXCL: never opens what is already there, a planted link included.
  const int handle =
      ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
  if (handle < 0) {
    return std::unexpected(last_os_error());
  }
  return NewFile(handle);
}

NewFile::NewFile(NewFile&& other) noexcept : handle_(other.handle_) {
  // The source must forget the descriptor, or both destructors would close it.
  other.handle_ = -1;
}

NewFile::~NewFile() {
  if (handle_ >= 0) {
    ::_close(handle_);
  }
}

std::expected<void, UpdateError> NewFile::write(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    // _write returns an int, so a chunk stops at INT_MAX: 3 GiB goes out as 2147483647 bytes, then
    // 1073741825.
    const auto chunk = static_cast<unsigned int>(std::min<std::size_t>(bytes.size(), INT_MAX));
    const int written = ::_write(handle_, bytes.data(), chunk);
    if (written < 0) {
      return std::unexpected(last_os_error());
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, UpdateError> NewFile::close() {
  const int handle = handle_;
  // Cleared first, so the destructor does not close it again even when _close fails.
  handle_ = -1;
  if (::_close(handle) != 0) {
    return std::unexpected(last_os_error());
  }
  return {};
}

}  // namespace zarvo::update
