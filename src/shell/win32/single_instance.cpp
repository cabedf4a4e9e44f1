// One instance per user on Windows. The first start owns a mutex whose name holds the
// application's identifier and the user's security identifier, in the session's own namespace,
// and keeps a message-only window of the same name through which later starts ask it to come
// forward. A later start checks that the window belongs to a process of its own user, passes it
// the right to take the foreground (which only the start the viewer just made has) and asks; an
// instance without a window, or one that is ending, is waited for on the mutex, which its end
// (or its release) hands to this start.

#include <windows.h>

#include <sddl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/win32/text.h"
#include "shell/single_instance.h"

namespace zarvo::shell::instance {
namespace {

constexpr const wchar_t* kHandOverClass = L"ZarvoInstance";
// The window class is ours alone, so the application's message range is free for it.
constexpr UINT kComeForward = WM_APP + 1;
// A running instance answers within this time; SMTO_ABORTIFHUNG gives up at once on a hung one.
constexpr UINT kAnswerTimeoutMs = 3000;
constexpr DWORD kRetryPauseMs = 100;

struct HandleClose {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleClose>;

struct Claimed {
  Handle mutex;  // kept until the process ends: reclaim() waits on it again
  std::wstring name;
  HWND hand_over = nullptr;
  bool owned = false;
  BringForward bring_forward;
};

Claimed& claimed() {
  static Claimed state;
  return state;
}

// The user a process runs as, as its token tells: the SID in its text form.
std::optional<std::string> token_user(HANDLE process) {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &raw)) {
    return std::nullopt;
  }
  const Handle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(raw, TokenUser, nullptr, 0, &size);
  if (size == 0) {
    return std::nullopt;
  }
  auto buffer = std::make_unique<unsigned char[]>(size);
  if (!::GetTokenInformation(raw, TokenUser, buffer.get(), size, &size)) {
    return std::nullopt;
  }
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid;
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) {
    return std::nullopt;
  }
  std::string out = base::win32::narrow(text);
  ::LocalFree(text);
  return out;
}

// Whether the process runs as the same user as this one. A process of another user cannot be
// opened, or tells another SID.
bool same_user(DWORD pid, const std::string& user) {
  const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) {
    return false;
  }
  return token_user(process.get()) == user;
}

LRESULT CALLBACK hand_over_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kComeForward) {
    return claimed().bring_forward && claimed().bring_forward() ? 1 : 0;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

bool make_hand_over_window() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &hand_over_proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kHandOverClass;
    return ::RegisterClassExW(&wc) != 0;
  }();
  if (!registered) {
    return false;
  }
  claimed().hand_over =
      ::CreateWindowExW(0, kHandOverClass, claimed().name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                        nullptr, ::GetModuleHandleW(nullptr), nullptr);
  return claimed().hand_over != nullptr;
}

void become_first(Handle mutex, std::wstring name, BringForward bring_forward) {
  Claimed& c = claimed();
  c.mutex = std::move(mutex);
  c.name = std::move(name);
  c.owned = true;
  c.bring_forward = std::move(bring_forward);
  // Without the window a later start waits its while and gives up; this start runs regardless.
  static_cast<void>(make_hand_over_window());
}

// Asks the instance's window, if one of this user's processes has it, to come forward; true
// once it has.
bool ask_to_come_forward(const std::wstring& name, const std::string& user) {
  for (HWND window = ::FindWindowExW(HWND_MESSAGE, nullptr, kHandOverClass, name.c_str());
       window != nullptr;
       window = ::FindWindowExW(HWND_MESSAGE, window, kHandOverClass, name.c_str())) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (pid == 0 || !same_user(pid, user)) {
      continue;
    }
    // Only the process the viewer just started may take the foreground; it passes that on.
    ::AllowSetForegroundWindow(pid);
    DWORD_PTR answer = 0;
    if (::SendMessageTimeoutW(window, kComeForward, 0, 0, SMTO_ABORTIFHUNG, kAnswerTimeoutMs,
                              &answer) != 0 &&
        answer == 1) {
      return true;
    }
  }
  return false;
}

}  // namespace

Start claim(std::string_view identifier, BringForward bring_forward) {
  const auto user = token_user(::GetCurrentProcess());
  if (!user) {
    return Start::kFirst;
  }
  std::wstring name = base::win32::wide(std::string(identifier) + ".instance." + *user);
  // Owned by this (the main) thread from the start when the name is new.
  Handle mutex(::CreateMutexW(nullptr, TRUE, (L"Local\\" + name).c_str()));
  if (!mutex) {
    // The name is there but not this user's to open: nothing of this user's to hand over to.
    return Start::kFirst;
  }
  if (::GetLastError() != ERROR_ALREADY_EXISTS) {
    become_first(std::move(mutex), std::move(name), std::move(bring_forward));
    return Start::kFirst;
  }
  const auto deadline = std::chrono::steady_clock::now() + kHandOverWait;
  for (;;) {
    if (ask_to_come_forward(name, *user)) {
      return Start::kHandedOver;
    }
    // An instance that ends, or lets go before an installer runs, hands the mutex over here.
    const DWORD waited = ::WaitForSingleObject(mutex.get(), kRetryPauseMs);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
      become_first(std::move(mutex), std::move(name), std::move(bring_forward));
      return Start::kFirst;
    }
    if (waited == WAIT_FAILED || std::chrono::steady_clock::now() >= deadline) {
      return Start::kHandedOver;
    }
  }
}

void release() {
  Claimed& c = claimed();
  if (!c.owned) {
    return;
  }
  if (c.hand_over != nullptr) {
    ::DestroyWindow(c.hand_over);
    c.hand_over = nullptr;
  }
  ::ReleaseMutex(c.mutex.get());
  c.owned = false;
}

void reclaim() {
  Claimed& c = claimed();
  if (c.owned || !c.mutex) {
    return;
  }
  // Not waited for: a start that took the mutex meanwhile keeps it.
  const DWORD waited = ::WaitForSingleObject(c.mutex.get(), 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    c.owned = true;
    static_cast<void>(make_hand_over_window());
  }
}

}  // namespace zarvo::shell::instance
