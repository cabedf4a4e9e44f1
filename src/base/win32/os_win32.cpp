#include <windows.h>

#include <bcrypt.h>

#include "base/os.h"
#include "base/win32/text.h"

namespace zarvo::base::os {
namespace {

// Both calls are looked up at run time: they are absent from older systems and from some
// compatibility layers.
using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using ProcessPrngFn = BOOL(WINAPI*)(PBYTE, SIZE_T);

template <typename Fn>
Fn lookup(const wchar_t* module, const char* name) {
  HMODULE handle = ::GetModuleHandleW(module);
  if (handle == nullptr) {
    handle = ::LoadLibraryExW(module, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  if (handle == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(handle, name)));
}

// The fail-fast request: interrupt 0x29 with the code in ECX ends the process on the spot, with
// no handler, debugger hook or unwinding in between. Not every compiler offers the intrinsic.
[[noreturn]] void fast_fail(unsigned int code) {
  __asm__ __volatile__("int $0x29" : : "c"(code) : "memory");
  __builtin_unreachable();
}

}  // namespace

void name_thread(const std::string& name) {
  static const auto set_description =
      lookup<SetThreadDescriptionFn>(L"kernel32.dll", "SetThreadDescription");
  if (set_description != nullptr) {
    set_description(::GetCurrentThread(), win32::wide(name).c_str());
  }
}

void fail_fast(std::string_view report) {
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  if (err != nullptr && err != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    ::WriteFile(err, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  }
  fast_fail(FAST_FAIL_FATAL_APP_EXIT);
}

bool secure_random(std::span<unsigned char> bytes) {
  // ProcessPrng is the system's own source (bcryptprimitives.dll); it cannot fail.
  static const auto process_prng = lookup<ProcessPrngFn>(L"bcryptprimitives.dll", "ProcessPrng");
  if (process_prng != nullptr) {
    return process_prng(bytes.data(), bytes.size()) != FALSE;
  }
  while (!bytes.empty()) {
    const auto chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!BCRYPT_SUCCESS(
            ::BCryptGenRandom(nullptr, bytes.data(), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return false;
    }
    bytes = bytes.subspan(chunk);
  }
  return true;
}

}  // namespace zarvo::base::os
