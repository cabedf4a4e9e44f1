#pragma once

// The web view's settings, ICoreWebView2Settings up to ICoreWebView2Settings9: each value the host
// puts is recorded and kept; a getter answers the runtime's default until then.

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "com.h"
#include "standin_stubs.h"

// One BOOL property: its getter and its putter, with the runtime's default.
#define ZARVO_STANDIN_FLAG(Name, kDefault)                     \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override { \
    return get_flag(#Name, kDefault, value);                   \
  }                                                            \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {  \
    return put_flag(#Name, value);                             \
  }

namespace zarvo::standin {

class Settings final : public ComObject<SettingsStubs> {
 public:
  // Whether pages may post web messages to the host.
  bool web_messages_enabled() const;

  ZARVO_STANDIN_FLAG(IsScriptEnabled, true)
  ZARVO_STANDIN_FLAG(IsWebMessageEnabled, true)
  ZARVO_STANDIN_FLAG(AreDefaultScriptDialogsEnabled, true)
  ZARVO_STANDIN_FLAG(IsStatusBarEnabled, true)
  ZARVO_STANDIN_FLAG(AreDevToolsEnabled, true)
  ZARVO_STANDIN_FLAG(AreDefaultContextMenusEnabled, true)
  ZARVO_STANDIN_FLAG(AreHostObjectsAllowed, true)
  ZARVO_STANDIN_FLAG(IsZoomControlEnabled, true)
  ZARVO_STANDIN_FLAG(IsBuiltInErrorPageEnabled, true)
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override;
  ZARVO_STANDIN_FLAG(AreBrowserAcceleratorKeysEnabled, true)
  ZARVO_STANDIN_FLAG(IsPasswordAutosaveEnabled, false)
  ZARVO_STANDIN_FLAG(IsGeneralAutofillEnabled, true)
  ZARVO_STANDIN_FLAG(IsPinchZoomEnabled, true)
  ZARVO_STANDIN_FLAG(IsSwipeNavigationEnabled, true)
  HRESULT STDMETHODCALLTYPE
  get_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS* value) override;
  HRESULT STDMETHODCALLTYPE
  put_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS value) override;
  ZARVO_STANDIN_FLAG(IsReputationCheckingRequired, true)
  ZARVO_STANDIN_FLAG(IsNonClientRegionSupportEnabled, false)

 private:
  HRESULT get_flag(const char* name, bool default_value, BOOL* value) const;
  HRESULT put_flag(const char* name, BOOL value);
  void put(const char* name, nlohmann::json value);

  std::map<std::string, nlohmann::json, std::less<>> values_;  // only what the host put
};

}  // namespace zarvo::standin

#undef ZARVO_STANDIN_FLAG
