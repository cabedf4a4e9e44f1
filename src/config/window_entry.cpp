#include "config/window_entry.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace zarvo::config {
namespace {

using nlohmann::json;

// Reads each configuration key into its member; the first wrong type ends the read.
class Reader {
 public:
  explicit Reader(const json& object) : object_(object) {}

  // Empty as long as no read has failed.
  const std::string& error() const { return error_; }

  // The type of the target picks the matching assign overload. A key that is absent leaves the
  // target as it was, which is how the defaults of the entry survive.
  template <typename T>
  void read(std::string_view key, T& out) {
    const json* v = find(key);
    if (v != nullptr) {
      assign(key, *v, out);
    }
  }

  // Overload resolution prefers this form for optional members. The value is converted into a
  // temporary first, so a failed conversion leaves the optional untouched instead of holding half
  // a value.
  template <typename T>
  void read(std::string_view key, std::optional<T>& out) {
    const json* v = find(key);
    if (v == nullptr) {
      return;
    }
    T value{};
    if (assign(key, *v, value)) {
      out = std::move(value);
    }
  }

 private:
  // Treats null like an absent key. The pointer refers into the source object, so nothing is
  // copied before the type check.
  const json* find(std::string_view key) const {
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) {
      return nullptr;
    }
    return &*it;
  }

  // Keeps the first message and ignores later ones, so the reported key is the earliest in reading
  // order, not in the JSON text. It returns false so that an assign overload can report and leave
  // in one statement.
  bool fail(std::string_view key, std::string_view expected) {
    if (error_.empty()) {
      error_ = "invalid type for `" + std::string(key) + "`, expected " + std::string(expected);
    }
    return false;
  }

  // Strict: 0, 1 and "true" are refused, not converted.
  bool assign(std::string_view key, const json& v, bool& out) {
    if (!v.is_boolean())
      return fail(key, "a boolean");
    out = v.get<bool>();
    return true;
  }
  // Whole numbers are accepted too, so 800 and 800.5 both work for a size.
  bool assign(std::string_view key, const json& v, double& out) {
    if (!v.is_number())
      return fail(key, "a number");
    out = v.get<double>();
    return true;
  }
  bool assign(std::string_view key, const json& v, std::string& out) {
    if (!v.is_string())
      return fail(key, "a string");
    out = v.get<std::string>();
    return true;
  }
  bool assign(std::string_view key, const json& v, Color& out) {
    // Either [r, g, b, a] or {"red":…, "green":…, "blue":…, "alpha":…}; alpha defaults to 255.
    auto channel = [&](const json& c, std::uint8_t& dst) {
      // Negative numbers and fractions are not unsigned to the JSON library, so -1 and 10.0 are
      // both refused.
      if (!c.is_number_unsigned() || c.get<unsigned>() > 255)
        return false;
      dst = static_cast<std::uint8_t>(c.get<unsigned>());
      return true;
    };
    // With three elements alpha isn't written, so [10, 10, 15] becomes 10, 10, 15 with alpha 255.
    // Arrays of another length fall through to the final error.
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
      bool ok = channel(v[0], out.red) && channel(v[1], out.green) && channel(v[2], out.blue);
      if (v.size() == 4)
        ok = ok && channel(v[3], out.alpha);
      return ok ? true : fail(key, "a colour");
    }
    if (v.is_object()) {
      // The presence tests must come before the lookups: indexing a const JSON object with a
      // missing key is undefined in this library.
      bool ok = v.contains("red") && v.contains("green") && v.contains("blue") &&
                channel(v["red"], out.red) && channel(v["green"], out.green) &&
                channel(v["blue"], out.blue);
      if (v.contains("alpha"))
        ok = ok && channel(v["alpha"], out.alpha);
      return ok ? true : fail(key, "a colour");
    }
    return fail(key, "a colour");
  }
  bool assign(std::string_view key, const json& v, PageRef& out) {
    if (!v.is_string())
      return fail(key, "a page reference");
    const auto text = v.get<std::string>();
    const bool external = text.find("://") != std::string::npos;
    out = PageRef{external ? PageRef::Kind::kExternal : PageRef::Kind::kLocal, text};
    return true;
  }
  // Names must match exactly, including case. Values that aren't strings equal neither name and so
  // get the same error; the next two overloads work the same way.
  bool assign(std::string_view key, const json& v, Theme& out) {
    if (v == "light") {
      out = Theme::kLight;
    } else if (v == "dark") {
      out = Theme::kDark;
    } else {
      return fail(key, "\"light\" or \"dark\"");
    }
    return true;
  }
  bool assign(std::string_view key, const json& v, ScrollBarStyle& out) {
    if (v == "default") {
      out = ScrollBarStyle::kDefault;
    } else if (v == "fluentOverlay") {
      out = ScrollBarStyle::kFluentOverlay;
    } else {
      return fail(key, "\"default\" or \"fluentOverlay\"");
    }
    return true;
  }
  bool assign(std::string_view key, const json& v, BackgroundThrottling& out) {
    if (v == "disabled") {
      out = BackgroundThrottling::kDisabled;
    } else if (v == "suspend") {
      out = BackgroundThrottling::kSuspend;
    } else if (v == "throttle") {
      out = BackgroundThrottling::kThrottle;
    } else {
      return fail(key, "\"disabled\", \"suspend\" or \"throttle\"");
    }
    return true;
  }
  // The JSON type selects the variant's alternative: true or false stores the switch, an object
  // stores the margin. The object needs both width and height as numbers; one alone is an error.
  bool assign(std::string_view key, const json& v, PreventOverflow& out) {
    if (v.is_boolean()) {
      out = v.get<bool>();
      return true;
    }
    if (v.is_object() && v.contains("width") && v.contains("height") && v["width"].is_number() &&
        v["height"].is_number()) {
      out = LogicalSize{v["width"].get<double>(), v["height"].get<double>()};
      return true;
    }
    return fail(key, "a boolean or a margin");
  }
  bool assign(std::string_view key, const json& v, WindowEffects& out) {
    if (!v.is_object())
      return fail(key, "an object");
    // The nested object gets a reader of its own, so its keys are looked up there and its errors
    // are collected apart from the outer ones.
    Reader inner(v);
    if (v.contains("effects") && v["effects"].is_array()) {
      for (const auto& e : v["effects"]) {
        if (!e.is_string())
          return fail(key, "a list of effect names");
        out.effects.push_back(e.get<std::string>());
      }
    }
    inner.read("state", out.state);
    inner.read("radius", out.radius);
    inner.read("color", out.color);
    // Passes the nested message on as part of the outer one, so the final text names both
    // windowEffects and the inner key.
    return inner.error().empty() ? true : fail(key, inner.error());
  }

  // A reference, not a copy: the JSON value must outlive the reader.
  const json& object_;
  std::string error_;
};

}  // namespace

std::expected<WindowEntry, ConfigError> window_entry_from_json(const json& value) {
  if (!value.is_object()) {
    return std::unexpected(
        ConfigError(ConfigError::Kind::kSetting, "a window entry must be an object"));
  }
  WindowEntry w;
  Reader r(value);
  r.read("label", w.label);
  r.read("create", w.create);
  r.read("url", w.url);
  r.read("userAgent", w.userAgent);
  r.read("dragDropEnabled", w.dragDropEnabled);
  r.read("center", w.center);
  r.read("x", w.x);
  r.read("y", w.y);
  r.read("width", w.width);
  r.read("height", w.height);
  r.read("minWidth", w.minWidth);
  r.read("minHeight", w.minHeight);
  r.read("maxWidth", w.maxWidth);
  r.read("maxHeight", w.maxHeight);
  r.read("preventOverflow", w.preventOverflow);
  r.read("resizable", w.resizable);
  r.read("maximizable", w.maximizable);
  r.read("minimizable", w.minimizable);
  r.read("closable", w.closable);
  r.read("title", w.title);
  r.read("fullscreen", w.fullscreen);
  r.read("focus", w.focus);
  r.read("focusable", w.focusable);
  r.read("transparent", w.transparent);
  r.read("maximized", w.maximized);
  r.read("visible", w.visible);
  r.read("decorations", w.decorations);
  r.read("alwaysOnBottom", w.alwaysOnBottom);
  r.read("alwaysOnTop", w.alwaysOnTop);
  r.read("visibleOnAllWorkspaces", w.visibleOnAllWorkspaces);
  r.read("contentProtected", w.contentProtected);
  r.read("skipTaskbar", w.skipTaskbar);
  r.read("windowClassname", w.windowClassname);
  r.read("theme", w.theme);
  r.read("additionalBrowserArgs", w.additionalBrowserArgs);
  r.read("shadow", w.shadow);
  r.read("windowEffects", w.windowEffects);
  r.read("incognito", w.incognito);
  r.read("parent", w.parent);
  r.read("proxyUrl", w.proxyUrl);
  r.read("zoomHotkeysEnabled", w.zoomHotkeysEnabled);
  r.read("browserExtensionsEnabled", w.browserExtensionsEnabled);
  r.read("useHttpsScheme", w.useHttpsScheme);
  r.read("devtools", w.devtools);
  r.read("backgroundColor", w.backgroundColor);
  r.read("backgroundThrottling", w.backgroundThrottling);
  r.read("javascriptDisabled", w.javascriptDisabled);
  r.read("dataDirectory", w.dataDirectory);
  r.read("scrollBarStyle", w.scrollBarStyle);
  r.read("generalAutofillEnabled", w.generalAutofillEnabled);
  if (!r.error().empty()) {
    return std::unexpected(ConfigError(ConfigError::Kind::kSetting, r.error()));
  }
  return w;
}

}  // namespace zarvo::config
