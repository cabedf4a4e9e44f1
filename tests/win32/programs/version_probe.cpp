// Prints the version a file's version resource gives, as Windows reads it: the fixed file
// version ("1.14.0.0") and the ProductVersion text of the first translation, one per line.
// Exits 1 when the file has no version resource.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: version_probe FILE\n");
    return 2;
  }
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(argv[1], &ignored);
  if (size == 0) {
    return 1;
  }
  std::vector<unsigned char> data(size);
  if (!::GetFileVersionInfoW(argv[1], 0, size, data.data())) {
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
      fixed == nullptr) {
    return 1;
  }
  std::printf("%u.%u.%u.%u\n", unsigned{HIWORD(fixed->dwFileVersionMS)},
              unsigned{LOWORD(fixed->dwFileVersionMS)}, unsigned{HIWORD(fixed->dwFileVersionLS)},
              unsigned{LOWORD(fixed->dwFileVersionLS)});
  struct Translation {
    WORD language;
    WORD code_page;
  };
  Translation* translations = nullptr;
  if (!::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &length) ||
      length < sizeof(Translation)) {
    return 1;
  }
  wchar_t key[64];
  std::swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", translations->language,
                translations->code_page);
  wchar_t* text = nullptr;
  if (!::VerQueryValueW(data.data(), key, reinterpret_cast<void**>(&text), &length) ||
      text == nullptr) {
    return 1;
  }
  std::printf("%ls\n", text);
  return 0;
}
