#pragma once

// The COM objects the probe hands to the runtime, as a host does: completion and event handlers
// made from lambdas, which count their references so that the probe can tell whether the runtime
// let go of them, and an environment options object that answers some versions of the interface.

#include <windows.h>

#include <WebView2.h>

#include <atomic>
#include <functional>
#include <string>

namespace zarvo::standin {

template <typename Interface, typename Signature = decltype(&Interface::Invoke)>
class Handler;

// One handler interface, implemented by a function; the probe keeps the first reference.
template <typename Interface, typename... Args>
class Handler<Interface, HRESULT (Interface::*)(Args...)> final : public Interface {
 public:
  Handler(const IID& iid, std::function<HRESULT(Args...)> function)
      : iid_(iid), function_(std::move(function)) {}

  // References held besides the probe's own.
  ULONG others() const { return refs_ - 1; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) {
      return E_POINTER;
    }
    if (iid == __uuidof(IUnknown) || iid == iid_) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      delete this;
    }
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  ~Handler() = default;

  const IID& iid_;
  std::function<HRESULT(Args...)> function_;
  std::atomic<ULONG> refs_{1};
};

// The options a host gives the environment: versions 1, 2, 5 and 7 of the interface, and no
// others, so that a test sees both what is answered and what is "absent".
class ProbeOptions final : public ICoreWebView2EnvironmentOptions,
                           public ICoreWebView2EnvironmentOptions2,
                           public ICoreWebView2EnvironmentOptions5,
                           public ICoreWebView2EnvironmentOptions7 {
 public:
  ProbeOptions() = default;
  ULONG others() const { return refs_ - 1; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override;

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
  ~ProbeOptions() = default;

  std::atomic<ULONG> refs_{1};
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
