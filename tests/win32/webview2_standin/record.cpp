#include "record.h"

#include <windows.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace zarvo::standin {
namespace {

// The log file, opened once for appending. Other processes (the test, a second program of the
// same run) may read, write and even remove it meanwhile.
class LogFile {
 public:
  LogFile() {
    const wchar_t* path = _wgetenv(L"ZARVO_STANDIN_LOG");
    if (path == nullptr || *path == L'\0') {
      return;
    }
    handle_ = ::CreateFileW(path, FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  ~LogFile() {
    if (handle_ != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle_);
    }
  }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  void append(const std::string& line) {
    if (handle_ == INVALID_HANDLE_VALUE) {
      return;
    }
    // One write per record: lines of two writers never interleave.
    DWORD written = 0;
    ::WriteFile(handle_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace

void record(const nlohmann::json& entry) {
  static std::mutex lock;
  static LogFile file;
  // Text the host hands over need not be valid UTF-8 (a lone surrogate, say): it is recorded
  // with replacement characters rather than lost.
  const std::string line = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const std::scoped_lock hold(lock);
  file.append(line + "\n");
}

}  // namespace zarvo::standin
