/*
 * Backs all the properties with one map from property name to JSON value. The putters go through
 * put, which logs and then stores; the getters look the name up themselves. A getter and its
 * putter must therefore agree on both the name and the JSON type, because get throws on a value of
 * another type.
 */
#include "settings.h"

#include "browser_version.h"
#include "record.h"
#include "text.h"

namespace zarvo::standin {
namespace {

// What the runtime's own user agent looks like for the version the stand-in reports.
std::string default_user_agent() {
  const std::string version(browser_version());
  return "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/" +
         version + " Safari/537.36 Edg/" + version;
}

}  // namespace

bool Settings::web_messages_enabled() const {
  // The fallback of true repeats the default given to IsWebMessageEnabled in the class; the two
  // must change together.
  const auto it = values_.find("IsWebMessageEnabled");
  return it == values_.end() || it->second.get<bool>();
}

void Settings::put(const char* name, nlohmann::json value) {
  // Logged before the move below, which would leave value null.
  record("setting", {{"name", name}, {"value", value}});
  values_[name] = std::move(value);
}

HRESULT Settings::get_flag(const char* name, bool default_value, BOOL* value) const {
  if (value == nullptr) {
    return E_POINTER;
  }
  const auto it = values_.find(name);
  *value = (it == values_.end() ? default_value : it->second.get<bool>()) ? TRUE : FALSE;
  return S_OK;
}

HRESULT Settings::put_flag(const char* name, BOOL value) {
  // Stored as a JSON bool, as get_flag expects: a BOOL of 2 is kept as true and read back as TRUE.
  put(name, value != FALSE);
  return S_OK;
}

HRESULT Settings::get_UserAgent(LPWSTR* value) {
  const auto it = values_.find("UserAgent");
  return co_task_copy(it == values_.end() ? default_user_agent() : it->second.get<std::string>(),
                      value);
}

HRESULT Settings::put_UserAgent(LPCWSTR value) {
  // Null is refused, but an empty string is stored and then replaces the default.
  if (value == nullptr) {
    return E_INVALIDARG;
  }
  put("UserAgent", utf8(value));
  return S_OK;
}

HRESULT Settings::get_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS* value) {
  if (value == nullptr) {
    return E_POINTER;
  }
  const auto it = values_.find("HiddenPdfToolbarItems");
  *value = static_cast<COREWEBVIEW2_PDF_TOOLBAR_ITEMS>(
      it == values_.end() ? 0 : it->second.get<unsigned>());
  return S_OK;
}

HRESULT Settings::put_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS value) {
  put("HiddenPdfToolbarItems", static_cast<unsigned>(value));
  return S_OK;
}

}  // namespace zarvo::standin
