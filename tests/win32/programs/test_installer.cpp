// Stands in for an installer: writes the parameter text it was started with, as the system hands
// it over, to installer-args.txt beside itself.
#include <windows.h>

#include <string>

int wmain() {
  std::wstring line = ::GetCommandLineW();
  // The program's own name comes first, quoted when it holds spaces.
  std::size_t at = 0;
  if (!line.empty() && line[0] == L'"') {
    at = line.find(L'"', 1);
    at = at == std::wstring::npos ? line.size() : at + 1;
  } else {
    at = line.find_first_of(L" \t");
    at = at == std::wstring::npos ? line.size() : at;
  }
  while (at < line.size() && (line[at] == L' ' || line[at] == L'\t')) {
    ++at;
  }
  const std::wstring parameters = line.substr(at);

  wchar_t self[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring record(self, length);
  record = record.substr(0, record.find_last_of(L'\\') + 1) + L"installer-args.txt";
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, parameters.data(), static_cast<int>(parameters.size()),
                            nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, parameters.data(), static_cast<int>(parameters.size()),
                        utf8.data(), size, nullptr, nullptr);
  const HANDLE file = ::CreateFileW(record.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return 1;
  }
  DWORD written = 0;
  const BOOL ok =
      ::WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  ::CloseHandle(file);
  return ok ? 0 : 1;
}
