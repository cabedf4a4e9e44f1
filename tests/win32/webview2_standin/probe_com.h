#pragma once

// The environment options object the probe hands to the runtime, as a host does, which answers
// some versions of the interface. The probe's objects are the client's own kind, its Callback and
// its ComObject, so that the runtime is tried with objects made as the client really makes them.

#include <windows.h>

#include <WebView2.h>

#include <string>

#include "shell/win32/com.h"

namespace zarvo::standin {

// The options a host gives the environment: versions 1, 2, 5 and 7 of the interface, and no
// others, so that a test sees both what is answered and what is "absent".
class ProbeOptions final : public shell::win32::ComObject<
                               shell::win32::Implements<ICoreWebView2EnvironmentOptions,
                                                        IID_ICoreWebView2EnvironmentOptions>,
                               shell::win32::Implements<ICoreWebView2EnvironmentOptions2,
                                                        IID_ICoreWebView2EnvironmentOptions2>,
                               shell::win32::Implements<ICoreWebView2EnvironmentOptions5,
                                                        IID_ICoreWebView2EnvironmentOptions5>,
                               shell::win32::Implements<ICoreWebView2EnvironmentOptions7,
                                                        IID_ICoreWebView2EnvironmentOptions7>> {
 public:
  ProbeOptions() = default;

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;
  HRESULT STDMETHODCALLTYPE get_ExclusiveUserDataFolderAccess(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_ExclusiveUserDataFolderAccess(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_EnableTrackingPrevention(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_EnableTrackingPrevention(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_ChannelSearchKind(COREWEBVIEW2_CHANNEL_SEARCH_KIND* value) override;
  HRESULT STDMETHODCALLTYPE put_ChannelSearchKind(COREWEBVIEW2_CHANNEL_SEARCH_KIND value) override;
  HRESULT STDMETHODCALLTYPE get_ReleaseChannels(COREWEBVIEW2_RELEASE_CHANNELS* value) override;
  HRESULT STDMETHODCALLTYPE put_ReleaseChannels(COREWEBVIEW2_RELEASE_CHANNELS value) override;

 private:
  ~ProbeOptions() override = default;

  std::wstring arguments_ = L"--probe-switch";
  std::wstring language_ = L"ko-KR";
  std::wstring target_version_ = L"143.0.3650.58";
  BOOL single_sign_on_ = FALSE;
  BOOL exclusive_ = TRUE;
  BOOL tracking_prevention_ = FALSE;
  // Values other than the defaults, so that a record of them shows they were read.
  COREWEBVIEW2_CHANNEL_SEARCH_KIND search_kind_ = COREWEBVIEW2_CHANNEL_SEARCH_KIND_LEAST_STABLE;
  COREWEBVIEW2_RELEASE_CHANNELS channels_ =
      COREWEBVIEW2_RELEASE_CHANNELS_STABLE | COREWEBVIEW2_RELEASE_CHANNELS_BETA;
};

}  // namespace zarvo::standin
