/*
 * Holds the environment options in plain members, each put_ method storing through a take overload
 * and each get_ method handing the member back through co_task_copy or give. Nothing is checked or
 * interpreted on the way, so what is read is what was last put, except that a null string reads as
 * an empty one.
 */
#include "probe_com.h"

#include "com.h"
#include "text.h"

namespace zarvo::standin {
namespace {

// T is deduced from both parameters, so a member must have exactly the type its setter receives; a
// bool member for a BOOL value would not compile.
template <typename T>
HRESULT take(T value, T& into) {
  into = value;
  return S_OK;
}

// Chosen for strings, since the template cannot match LPCWSTR with std::wstring. Null has to be
// replaced first, because assigning a null pointer to a std::wstring is undefined.
HRESULT take(LPCWSTR value, std::wstring& into) {
  into = value == nullptr ? L"" : value;
  return S_OK;
}

}  // namespace

HRESULT ProbeOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
  return co_task_copy(std::wstring_view(arguments_), value);
}
HRESULT ProbeOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
  return take(value, arguments_);
}
HRESULT ProbeOptions::get_Language(LPWSTR* value) {
  return co_task_copy(std::wstring_view(language_), value);
}
HRESULT ProbeOptions::put_Language(LPCWSTR value) {
  return take(value, language_);
}
HRESULT ProbeOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
  return co_task_copy(std::wstring_view(target_version_), value);
}
HRESULT ProbeOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
  return take(value, target_version_);
}
HRESULT ProbeOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
  return give(single_sign_on_, allow);
}
HRESULT ProbeOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
  // Stored as given, not reduced to TRUE or FALSE: a put of 2 is kept as 2.
  return take(allow, single_sign_on_);
}
HRESULT ProbeOptions::get_ExclusiveUserDataFolderAccess(BOOL* value) {
  return give(exclusive_, value);
}
HRESULT ProbeOptions::put_ExclusiveUserDataFolderAccess(BOOL value) {
  return take(value, exclusive_);
}
HRESULT ProbeOptions::get_EnableTrackingPrevention(BOOL* value) {
  return give(tracking_prevention_, value);
}
HRESULT ProbeOptions::put_EnableTrackingPrevention(BOOL value) {
  return take(value, tracking_prevention_);
}
HRESULT ProbeOptions::get_ChannelSearchKind(COREWEBVIEW2_CHANNEL_SEARCH_KIND* value) {
  return give(search_kind_, value);
}
HRESULT ProbeOptions::put_ChannelSearchKind(COREWEBVIEW2_CHANNEL_SEARCH_KIND value) {
  return take(value, search_kind_);
}
HRESULT ProbeOptions::get_ReleaseChannels(COREWEBVIEW2_RELEASE_CHANNELS* value) {
  return give(channels_, value);
}
HRESULT ProbeOptions::put_ReleaseChannels(COREWEBVIEW2_RELEASE_CHANNELS value) {
  // No range check: any value of the enum type is accepted with S_OK.
  return take(value, channels_);
}

}  // namespace zarvo::standin
