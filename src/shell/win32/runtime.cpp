/*
 * Shows a task dialog saying that the web view runtime is missing, and blocks until it closes.
 * Clicks on its link come back through on_dialog_event, which passes the address to the shell.
 */
#include "shell/win32/runtime.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include "base/win32/text.h"
#include "shell/missing_runtime.h"

namespace zarvo::shell::win32 {
namespace {

// A task dialog only reports a clicked link and does not open it, so the callback must.
HRESULT CALLBACK on_dialog_event(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED) {
    const auto* href = reinterpret_cast<const wchar_t*>(lparam);
    ::ShellExecuteW(nullptr, L"open", href, nullptr, nullptr, SW_SHOWNORMAL);
  }
  return S_OK;
}

}  // namespace

void show_missing_runtime_dialog() {
  // config keeps bare pointers into these strings, so they must outlive the TaskDialogIndirect
  // call.
  const std::wstring title = base::win32::wide(kMissingRuntimeTitle);
  const std::wstring content = base::win32::wide(missing_runtime_content());
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = nullptr;
  // The cancellation flag lets Escape and the close button dismiss the dialog.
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
