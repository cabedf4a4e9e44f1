#include "shell/win32/environment_options.h"

#include <cwchar>
#include <iterator>

namespace zarvo::shell::win32 {
namespace {

// One object answers for every options interface the runtime may ask for; the setters are there
// because the interfaces have them, and the runtime only reads.
class EnvironmentOptions final
    : public ComObject<
          Implements<ICoreWebView2EnvironmentOptions, IID_ICoreWebView2EnvironmentOptions>,
          Implements<ICoreWebView2EnvironmentOptions2, IID_ICoreWebView2EnvironmentOptions2>,
          Implements<ICoreWebView2EnvironmentOptions3, IID_ICoreWebView2EnvironmentOptions3>,
          Implements<ICoreWebView2EnvironmentOptions4, IID_ICoreWebView2EnvironmentOptions4>,
          Implements<ICoreWebView2EnvironmentOptions5, IID_ICoreWebView2EnvironmentOptions5>,
          Implements<ICoreWebView2EnvironmentOptions6, IID_ICoreWebView2EnvironmentOptions6>,
          Implements<ICoreWebView2EnvironmentOptions7, IID_ICoreWebView2EnvironmentOptions7>,
          Implements<ICoreWebView2EnvironmentOptions8, IID_ICoreWebView2EnvironmentOptions8>> {
 public:
  explicit EnvironmentOptions(EnvironmentSettings settings) : s_(std::move(settings)) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return text(s_.additional_browser_arguments, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    return keep(value, s_.additional_browser_arguments);
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    return text(s_.language, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    return keep(value, s_.language);
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return text(s_.target_compatible_browser_version, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    return keep(value, s_.target_compatible_browser_version);
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    return flag(single_sign_on_, allow);
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    single_sign_on_ = allow;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ExclusiveUserDataFolderAccess(BOOL* value) override {
    return flag(exclusive_folder_, value);
  }
  HRESULT STDMETHODCALLTYPE put_ExclusiveUserDataFolderAccess(BOOL value) override {
    exclusive_folder_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsCustomCrashReportingEnabled(BOOL* value) override {
    return flag(custom_crash_reporting_, value);
  }
  HRESULT STDMETHODCALLTYPE put_IsCustomCrashReportingEnabled(BOOL value) override {
    custom_crash_reporting_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
    if (count == nullptr || registrations == nullptr) {
      return E_POINTER;
    }
    // The local pages are served on a host name, not on a scheme of their own.
    *count = 0;
    *registrations = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    // Registrations are refused with an error, not silently dropped, so a caller cannot take them
    // for stored.
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_EnableTrackingPrevention(BOOL* value) override {
    return flag(tracking_prevention_, value);
  }
  HRESULT STDMETHODCALLTYPE put_EnableTrackingPrevention(BOOL value) override {
    tracking_prevention_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AreBrowserExtensionsEnabled(BOOL* value) override {
    return flag(s_.browser_extensions ? TRUE : FALSE, value);
  }
  HRESULT STDMETHODCALLTYPE put_AreBrowserExtensionsEnabled(BOOL value) override {
    // Any nonzero BOOL counts as true: a 2 is stored as true and read back as TRUE, which is 1.
    s_.browser_extensions = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  get_ChannelSearchKind(COREWEBVIEW2_CHANNEL_SEARCH_KIND* value) override {
    return enumerated(channel_search_, value);
  }
  HRESULT STDMETHODCALLTYPE put_ChannelSearchKind(COREWEBVIEW2_CHANNEL_SEARCH_KIND value) override {
    channel_search_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ReleaseChannels(COREWEBVIEW2_RELEASE_CHANNELS* value) override {
    return enumerated(channels_, value);
  }
  HRESULT STDMETHODCALLTYPE put_ReleaseChannels(COREWEBVIEW2_RELEASE_CHANNELS value) override {
    channels_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ScrollBarStyle(COREWEBVIEW2_SCROLLBAR_STYLE* value) override {
    return enumerated(s_.scroll_bar_style, value);
  }
  HRESULT STDMETHODCALLTYPE put_ScrollBarStyle(COREWEBVIEW2_SCROLLBAR_STYLE value) override {
    s_.scroll_bar_style = value;
    return S_OK;
  }

 private:
  // Copies a string into memory that the caller frees with CoTaskMemFree. An empty setting still
  // yields an allocated string holding just the terminator, so a null result means that the
  // allocation failed and is reported as E_OUTOFMEMORY.
  static HRESULT text(const std::wstring& value, LPWSTR* out) {
    if (out == nullptr) {
      return E_POINTER;
    }
    *out = co_task_copy(value);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  // Null is stored as empty text, because assigning a null pointer to a std::wstring is undefined.
  static HRESULT keep(LPCWSTR value, std::wstring& field) {
    field = value != nullptr ? value : L"";
    return S_OK;
  }
  static HRESULT flag(BOOL value, BOOL* out) {
    if (out == nullptr) {
      return E_POINTER;
    }
    *out = value;
    return S_OK;
  }
  template <typename T>
  static HRESULT enumerated(T value, T* out) {
    if (out == nullptr) {
      return E_POINTER;
    }
    *out = value;
    return S_OK;
  }

  EnvironmentSettings s_;
  // The runtime's documented defaults for what this program does not set.
  BOOL single_sign_on_ = FALSE;
  BOOL exclusive_folder_ = FALSE;
  BOOL custom_crash_reporting_ = FALSE;
  BOOL tracking_prevention_ = TRUE;
  COREWEBVIEW2_CHANNEL_SEARCH_KIND channel_search_ = COREWEBVIEW2_CHANNEL_SEARCH_KIND_MOST_STABLE;
  // The mask names all four channels, so none of them is excluded from the search.
  COREWEBVIEW2_RELEASE_CHANNELS channels_ = static_cast<COREWEBVIEW2_RELEASE_CHANNELS>(
      COREWEBVIEW2_RELEASE_CHANNELS_STABLE | COREWEBVIEW2_RELEASE_CHANNELS_BETA |
      COREWEBVIEW2_RELEASE_CHANNELS_DEV | COREWEBVIEW2_RELEASE_CHANNELS_CANARY);
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(EnvironmentSettings settings) {
  return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(
      new EnvironmentOptions(std::move(settings)));
}

ScopedVariable::ScopedVariable(std::wstring name, const std::wstring& value)
    : name_(std::move(name)) {
  const DWORD size = ::GetEnvironmentVariableW(name_.c_str(), nullptr, 0);
  if (size > 0) {
    std::wstring old(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name_.c_str(), old.data(), size);
    if (length < size) {
      old.resize(length);
      before_ = std::move(old);
    }
  }
  ::SetEnvironmentVariableW(name_.c_str(), value.c_str());
}

ScopedVariable::~ScopedVariable() {
  ::SetEnvironmentVariableW(name_.c_str(), before_ ? before_->c_str() : nullptr);
}

std::wstring background_variable_value(COREWEBVIEW2_COLOR color) {
  wchar_t text[9];
  std::swprintf(text, std::size(text), L"%02X%02X%02X%02X", color.A, color.R, color.G, color.B);
  return text;
}

std::wstring user_ui_language() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  // Neutral names are allowed, so a language without a region, such as "de", is accepted too.
  const int length = ::LCIDToLocaleName(::GetUserDefaultUILanguage(), name, LOCALE_NAME_MAX_LENGTH,
                                        LOCALE_ALLOW_NEUTRAL_NAMES);
  // The length includes the terminator and is zero on failure: "en-US" gives 6, of which 5
  // characters are kept. Failure and an empty name both give an empty string.
  return length > 1 ? std::wstring(name, static_cast<std::size_t>(length - 1)) : std::wstring();
}

}  // namespace zarvo::shell::win32
