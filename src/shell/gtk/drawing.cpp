#include "drawing.h"

#include <fcntl.h>
#include <unistd.h>

#include <string_view>

namespace zarvo::shell::gtk {

namespace {

// Mesa reads its boolean switches this way: "1", "true", "yes" and "y" are on.
bool mesa_true(const char* value) {
  if (value == nullptr) {
    return false;
  }
  const std::string_view v(value);
  return v == "1" || v == "true" || v == "yes" || v == "y";
}

bool can_open_render_node(const std::filesystem::path& dri) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dri, ec)) {
    if (!entry.path().filename().string().starts_with("renderD")) {
      continue;
    }
    // Present is not enough: without access to the node (a container, a user outside the
    // render group) the engine falls back to software just the same.
    const int fd = ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
  }
  return false;
}

}  // namespace

Drawing choose_drawing(const DrawingFacts& facts) {
  if (facts.engine_switch_set) {
    return Drawing::kUserChoice;
  }
  if (!facts.gpu_render_node || facts.software_gl_forced) {
    return Drawing::kNoCompositing;
  }
  return Drawing::kEngineDefault;
}

DrawingFacts probe_drawing(const std::filesystem::path& dri,
                           const std::function<const char*(const char*)>& env) {
  DrawingFacts facts;
  facts.engine_switch_set = env("WEBKIT_DISABLE_COMPOSITING_MODE") != nullptr ||
                            env("WEBKIT_FORCE_COMPOSITING_MODE") != nullptr;
  const char* gallium = env("GALLIUM_DRIVER");
  const std::string_view driver = gallium != nullptr ? gallium : "";
  facts.software_gl_forced = mesa_true(env("LIBGL_ALWAYS_SOFTWARE")) || driver == "llvmpipe" ||
                             driver == "softpipe" || driver == "swrast";
  facts.gpu_render_node = can_open_render_node(dri);
  return facts;
}

void apply_drawing(WebKitSettings* settings, Drawing drawing) {
  if (drawing == Drawing::kNoCompositing) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

}  // namespace zarvo::shell::gtk
