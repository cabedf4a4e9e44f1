// Starts an installer the way the update does: launch_probe FILE [ARGUMENT...], from a thread of
// its own as the update's. On success the process ends with status 0 at once; a failed start is
// reported and the program runs on. Either way it writes to standard error the COM apartment of
// the calling thread while the shell's ShellExecuteW runs, and once it has returned:
//   apartment during ShellExecuteW: STA
//   apartment after the start: none
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <expected>
#include <string>
#include <thread>
#include <vector>

#include "update/package/launch.h"

namespace {

using ShellExecuteFunction = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
ShellExecuteFunction g_shell_execute = nullptr;

// The calling thread's apartment: STA, MTA, or none when COM is not initialised on it.
const char* apartment() {
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  if (FAILED(::CoGetApartmentType(&type, &qualifier))) {
    return "none";
  }
  switch (type) {
    case APTTYPE_STA:
    case APTTYPE_MAINSTA:
      return "STA";
    case APTTYPE_MTA:
      return "MTA";
    default:
      return "other";
  }
}

HINSTANCE WINAPI observed_shell_execute(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                        LPCWSTR folder, INT show) {
  std::fprintf(stderr, "apartment during ShellExecuteW: %s\n", apartment());
  return g_shell_execute(owner, verb, file, parameters, folder, show);
}

// Points this program's import of shell32's ShellExecuteW, which the update's code calls through,
// at the observer. False when the program imports no such function.
bool observe_shell_execute() {
  auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* module =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       module->Name != 0; ++module) {
    if (_stricmp(reinterpret_cast<const char*>(base + module->Name), "shell32.dll") != 0) {
      continue;
    }
    auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
        continue;
      }
      const auto* name =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(name->Name), "ShellExecuteW") != 0) {
        continue;
      }
      DWORD protection = 0;
      ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
      g_shell_execute = reinterpret_cast<ShellExecuteFunction>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(&observed_shell_execute);
      ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: launch_probe FILE [ARGUMENT...]\n", stderr);
    return 2;
  }
  if (!observe_shell_execute()) {
    std::fputs("launch_probe: this program imports no ShellExecuteW\n", stderr);
    return 2;
  }
  zarvo::update::InstallerLaunch launch{argv[1], std::vector<std::string>(argv + 2, argv + argc)};
  std::expected<void, zarvo::update::UpdateError> started;
  std::thread([&] {
    started = zarvo::update::launch_installer(launch);
    std::fprintf(stderr, "apartment after the start: %s\n", apartment());
  }).join();
  if (!started) {
    std::fprintf(stderr, "could not start the installer: %s\n", started.error().message().c_str());
    std::fputs("still running\n", stdout);
    return 3;
  }
  zarvo::update::exit_for_installer();
}
