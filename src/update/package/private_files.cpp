#include "update/package/private_files.h"

#include <cerrno>
#include <system_error>

namespace zarvo::update {

UpdateError last_os_error() {
  return io_error(std::generic_category().message(errno));
}

NewFile::NewFile(NewFile&& other) noexcept : handle_(other.handle_) {
  other.handle_ = -1;
}

NewFile::~NewFile() {
  if (handle_ >= 0) {
    static_cast<void>(detail::close_handle(handle_));
  }
}

std::expected<void, UpdateError> NewFile::write(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const long written = detail::write_some(handle_, bytes);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(last_os_error());
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, UpdateError> NewFile::close() {
  const int handle = handle_;
  handle_ = -1;
  if (detail::close_handle(handle) != 0) {
    return std::unexpected(last_os_error());
  }
  return {};
}

}  // namespace zarvo::update
