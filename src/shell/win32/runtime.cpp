#include "shell/win32/runtime.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include "base/win32/text.h"
#include "shell/missing_runtime.h"

namespace zarvo::shell::win32 {
namespace {

constexpr const wchar_t* kClientKey =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::optional<std::string> version_value(HKEY root, DWORD view_flag) {
  wchar_t buffer[128] = {};
  DWORD size = sizeof buffer;
  const LSTATUS status =
      ::RegGetValueW(root, kClientKey, L"pv", RRF_RT_REG_SZ | view_flag, nullptr, buffer, &size);
  if (status != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::string pv = base::win32::narrow(buffer);
  if (!runtime_version_installed(pv)) {
    return std::nullopt;
  }
  return pv;
}

HRESULT CALLBACK on_dialog_event(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED) {
    const auto* href = reinterpret_cast<const wchar_t*>(lparam);
    ::ShellExecuteW(nullptr, L"open", href, nullptr, nullptr, SW_SHOWNORMAL);
  }
  return S_OK;
}

}  // namespace

std::optional<std::string> installed_runtime_version() {
  // The machine-wide runtime registers in the 32-bit view, on 32-bit and 64-bit Windows alike.
  if (auto pv = version_value(HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6432KEY)) {
    return pv;
  }
  return version_value(HKEY_CURRENT_USER, 0);
}

void show_missing_runtime_dialog() {
  const std::wstring title = base::win32::wide(kMissingRuntimeTitle);
  const std::wstring content = base::win32::wide(missing_runtime_content());
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = nullptr;
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = title.c_str();
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = content.c_str();
  config.pfCallback = &on_dialog_event;
  // Whatever the outcome, even a dialog that could not be shown, window creation fails next.
  ::TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace zarvo::shell::win32
