#pragma once

// The web view's profile: the default one of the user data folder, whose preferred colour scheme
// the host sets.

#include <string>

#include "com.h"
#include "standin_stubs.h"

namespace zarvo::standin {

class Profile final : public ComObject<ProfileStubs> {
 public:
  explicit Profile(const std::wstring& user_data_folder);

  HRESULT STDMETHODCALLTYPE get_ProfileName(LPWSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_IsInPrivateModeEnabled(BOOL* in_private) override;
  HRESULT STDMETHODCALLTYPE get_ProfilePath(LPWSTR* path) override;
  HRESULT STDMETHODCALLTYPE
  get_PreferredColorScheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME* scheme) override;
  HRESULT STDMETHODCALLTYPE
  put_PreferredColorScheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme) override;

 private:
  std::wstring path_;
  COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme_ = COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO;
};

}  // namespace zarvo::standin
