/*
 * Stores the choices a host makes before a controller exists, and reads the background colour the
 * process's environment may name. The setters only keep values; whoever creates the controller has
 * to fetch and apply them. background_variable gets its text from process_variable and turns it
 * into a colour.
 */
#include "controller_options.h"

#include <cwchar>
#include <cwctype>

#include "text.h"

namespace zarvo::standin {

HRESULT ControllerOptions::get_ProfileName(LPWSTR* value) {
  return co_task_copy(std::wstring_view(profile_name_), value);
}
HRESULT ControllerOptions::put_ProfileName(LPCWSTR value) {
  // A std::wstring cannot be assigned from a null pointer, so null is stored as empty text.
  profile_name_ = value != nullptr ? value : L"";
  return S_OK;
}
HRESULT ControllerOptions::get_IsInPrivateModeEnabled(BOOL* value) {
  return give(in_private_, value);
}
HRESULT ControllerOptions::put_IsInPrivateModeEnabled(BOOL value) {
  in_private_ = value;
  return S_OK;
}
HRESULT ControllerOptions::get_ScriptLocale(LPWSTR* value) {
  return co_task_copy(std::wstring_view(script_locale_), value);
}
HRESULT ControllerOptions::put_ScriptLocale(LPCWSTR value) {
  script_locale_ = value != nullptr ? value : L"";
  return S_OK;
}
HRESULT ControllerOptions::get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) {
  // Until the host sets one, the runtime's own default: opaque white.
  return give(background_.value_or(COREWEBVIEW2_COLOR{255, 255, 255, 255}), value);
}
// Any alpha is accepted here, unlike in the controller's own setter.
HRESULT ControllerOptions::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) {
  background_ = value;
  return S_OK;
}

std::optional<std::wstring> process_variable(const wchar_t* name) {
  // Not the C runtime's copy, which does not see what the host sets once it runs.
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  // The size includes the terminating null, so a variable set to nothing gives 1 and only a failed
  // lookup gives 0.
  if (size == 0) {
    return std::nullopt;
  }
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
  // When the value fits, the length excludes the null and is below size; otherwise the variable
  // grew between the two calls.
  if (length >= size) {
    return std::nullopt;
  }
  value.resize(length);
  return value;
}

std::optional<COREWEBVIEW2_COLOR> background_variable() {
  const auto text = process_variable(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR");
  // Eight hex digits fill 32 bits, the width of unsigned long on Windows.
  if (!text || text->empty() || text->size() > 8) {
    return std::nullopt;
  }
  unsigned long value = 0;
  for (const wchar_t c : *text) {
    if (!std::iswxdigit(c)) {
      return std::nullopt;
    }
    value = value * 16 +
            static_cast<unsigned long>(std::iswdigit(c) ? c - L'0' : std::towlower(c) - L'a' + 10);
  }
  // "80FF0000" becomes 0x80FF0000: alpha 0x80, red 0xFF, green and blue 0.
  return COREWEBVIEW2_COLOR{static_cast<BYTE>(value >> 24), static_cast<BYTE>(value >> 16),
                            static_cast<BYTE>(value >> 8), static_cast<BYTE>(value)};
}

}  // namespace zarvo::standin
