#include "update/package/private_files.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "base/win32/text.h"
#include "update/update_error.h"

namespace zarvo::update {
namespace {

UpdateError system_error(DWORD code) {
  return io_error(base::win32::error_text(code));
}

}  // namespace

// The per-user temporary folder, which only its user can enter.
std::filesystem::path temporary_folder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) {
    return {};
  }
  return std::filesystem::path(std::wstring(buffer, length));
}

std::expected<FolderCreation, UpdateError> create_private_folder(
    const std::filesystem::path& path) {
  // The new folder inherits the temporary folder's access list: this user's only.
  if (::CreateDirectoryW(path.c_str(), nullptr)) {
    return FolderCreation::kCreated;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
    return FolderCreation::kNameTaken;
  }
  return std::unexpected(system_error(error));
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

namespace detail {

long write_some(int handle, std::span<const std::byte> bytes) {
  const auto chunk = static_cast<unsigned int>(std::min<std::size_t>(bytes.size(), INT_MAX));
  return ::_write(handle, bytes.data(), chunk);
}

int close_handle(int handle) {
  return ::_close(handle);
}

}  // namespace detail

}  // namespace zarvo::update
