/*
 * Turns the host's options object into a JSON object for the test's record. Each interface version
 * is asked for separately, so an object that lacks one still has the others read. Every property
 * gets an entry under its own name: the value, "absent" when its interface is not answered, or
 * "failed" with the code when its getter fails. A failure therefore never stops the reading.
 */
#include "options.h"

#include <WebView2.h>

#include <cstdio>
#include <string>
#include <type_traits>

#include "com.h"
#include "text.h"

namespace zarvo::standin {
namespace {

using nlohmann::json;

// HRESULT is signed, so it is cast for the hexadecimal format: E_INVALIDARG gives "failed
// 0x80070057". That is 17 characters, well within the buffer.
std::string failed(HRESULT hr) {
  char text[32];
  std::snprintf(text, sizeof(text), "failed 0x%08lx", static_cast<unsigned long>(hr));
  return text;
}

// The getters are named by member pointers; x64 has one calling convention, so their type needs
// none spelled out.
template <typename Object>
json read_string(Object* object, HRESULT (Object::*getter)(LPWSTR*)) {
  // The getter allocates the string and the caller owns it, so it is freed once its text has been
  // copied into the JSON value.
  LPWSTR value = nullptr;
  const HRESULT hr = (object->*getter)(&value);
  if (FAILED(hr)) {
    return failed(hr);
  }
  json out = utf8(value);
  ::CoTaskMemFree(value);
  return out;
}

template <typename Object, typename Value>
json read_value(Object* object, HRESULT (Object::*getter)(Value*)) {
  Value value{};
  const HRESULT hr = (object->*getter)(&value);
  if (FAILED(hr)) {
    return failed(hr);
  }
  // BOOL is a plain int, so without this branch the record would show 1 or 0 instead of true or
  // false. A getter with an ordinary int result would be taken for a BOOL as well.
  if constexpr (std::is_same_v<Value, BOOL>) {
    return value != FALSE;
  } else {
    // Enumerations are recorded by number, not by name.
    return static_cast<long long>(value);
  }
}

json scheme_names(ICoreWebView2EnvironmentOptions4* options) {
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** schemes = nullptr;
  const HRESULT hr = options->GetCustomSchemeRegistrations(&count, &schemes);
  if (FAILED(hr)) {
    return failed(hr);
  }
  // With no schemes registered the result is an empty array, which the test can tell from "absent"
  // and from a failure.
  json names = json::array();
  for (UINT32 i = 0; i < count; ++i) {
    // The array and each reference in it are the caller's.
    const auto scheme = ComPtr<ICoreWebView2CustomSchemeRegistration>::adopt(schemes[i]);
    // A name that cannot be read still takes its place as a "failed" text, so the array has one
    // entry for each registration.
    names.push_back(
        read_string(scheme.get(), &ICoreWebView2CustomSchemeRegistration::get_SchemeName));
  }
  ::CoTaskMemFree(static_cast<void*>(schemes));
  return names;
}

// Sets every name to "absent" when the object does not answer the interface; otherwise lets
// `read` fill them in.
template <typename Interface>
void read_version(IUnknown* options, const IID& iid, std::initializer_list<const char*> names,
                  json& out, auto read) {
  ComPtr<Interface> version;
  // No options object at all, a refused query and a query that succeeds without a pointer all
  // count as absent.
  if (options == nullptr ||
      FAILED(options->QueryInterface(iid, reinterpret_cast<void**>(version.put()))) || !version) {
    for (const char* name : names) {
      out[name] = "absent";
    }
    return;
  }
  read(version.get());
}

// Most versions add one property, recorded under its own name.
template <typename Interface, typename Value>
void read_property(IUnknown* options, const IID& iid, const char* name,
                   HRESULT (Interface::*getter)(Value*), json& out) {
  // The lambda may capture by reference because read_version calls it, if at all, before
  // returning.
  read_version<Interface>(options, iid, {name}, out,
                          [&](Interface* o) { out[name] = read_value(o, getter); });
}

}  // namespace

json read_options(IUnknown* options) {
  // An object from the start, so a null `options` gives the full set of names, each "absent", and
  // the caller can add its own entries.
  json out = json::object();
  using O1 = ICoreWebView2EnvironmentOptions;
  // The interface type and the IID must belong together: the cast to void** in read_version hides
  // a mismatch from the compiler.
  read_version<O1>(options, IID_ICoreWebView2EnvironmentOptions,
                   {"AdditionalBrowserArguments", "Language", "TargetCompatibleBrowserVersion",
                    "AllowSingleSignOnUsingOSPrimaryAccount"},
                   out, [&](O1* o) {
                     out["AdditionalBrowserArguments"] =
                         read_string(o, &O1::get_AdditionalBrowserArguments);
                     out["Language"] = read_string(o, &O1::get_Language);
                     out["TargetCompatibleBrowserVersion"] =
                         read_string(o, &O1::get_TargetCompatibleBrowserVersion);
                     out["AllowSingleSignOnUsingOSPrimaryAccount"] =
                         read_value(o, &O1::get_AllowSingleSignOnUsingOSPrimaryAccount);
                   });
  read_property(options, IID_ICoreWebView2EnvironmentOptions2, "ExclusiveUserDataFolderAccess",
                &ICoreWebView2EnvironmentOptions2::get_ExclusiveUserDataFolderAccess, out);
  read_property(options, IID_ICoreWebView2EnvironmentOptions3, "IsCustomCrashReportingEnabled",
                &ICoreWebView2EnvironmentOptions3::get_IsCustomCrashReportingEnabled, out);
  using O4 = ICoreWebView2EnvironmentOptions4;
  // Read through scheme_names because the value is an array of objects, which neither read_string
  // nor read_value can take.
  read_version<O4>(options, IID_ICoreWebView2EnvironmentOptions4, {"CustomSchemeRegistrations"},
                   out, [&](O4* o) { out["CustomSchemeRegistrations"] = scheme_names(o); });
  read_property(options, IID_ICoreWebView2EnvironmentOptions5, "EnableTrackingPrevention",
                &ICoreWebView2EnvironmentOptions5::get_EnableTrackingPrevention, out);
  read_property(options, IID_ICoreWebView2EnvironmentOptions6, "AreBrowserExtensionsEnabled",
                &ICoreWebView2EnvironmentOptions6::get_AreBrowserExtensionsEnabled, out);
  using O7 = ICoreWebView2EnvironmentOptions7;
  // This version adds two properties, so it lists both names itself; a name left out of the list
  // would be missing from the record when the interface is absent.
  read_version<O7>(options, IID_ICoreWebView2EnvironmentOptions7,
                   {"ChannelSearchKind", "ReleaseChannels"}, out, [&](O7* o) {
                     out["ChannelSearchKind"] = read_value(o, &O7::get_ChannelSearchKind);
                     out["ReleaseChannels"] = read_value(o, &O7::get_ReleaseChannels);
                   });
  read_property(options, IID_ICoreWebView2EnvironmentOptions8, "ScrollBarStyle",
                &ICoreWebView2EnvironmentOptions8::get_ScrollBarStyle, out);
  return out;
}

}  // namespace zarvo::standin
