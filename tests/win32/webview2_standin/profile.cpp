/*
 * Answers for a single, fixed profile, of which only the colour scheme can change.
 */
#include "profile.h"

#include "record.h"
#include "text.h"

namespace zarvo::standin {

namespace {
constexpr std::wstring_view kProfileName = L"Default";
}  // namespace

// A user data folder of C:\data gives the path C:\data\EBWebView\Default.
Profile::Profile(const std::wstring& user_data_folder)
    : path_(user_data_folder + L"\\EBWebView\\" + std::wstring(kProfileName)) {}

HRESULT Profile::get_ProfileName(LPWSTR* name) {
  return co_task_copy(kProfileName, name);
}

HRESULT Profile::get_IsInPrivateModeEnabled(BOOL* in_private) {
  return give(FALSE, in_private);
}

HRESULT Profile::get_ProfilePath(LPWSTR* path) {
  return co_task_copy(std::wstring_view(path_), path);
}

HRESULT Profile::get_PreferredColorScheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME* scheme) {
  return give(scheme_, scheme);
}

HRESULT Profile::put_PreferredColorScheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme) {
  // Each call is recorded, even one that sets the scheme already in force.
  record("colorScheme", {{"value", static_cast<int>(scheme)}});
  scheme_ = scheme;
  return S_OK;
}

}  // namespace zarvo::standin
