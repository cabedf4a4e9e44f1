#pragma once

// Whether the engine composites the page, chosen by whether there is a GPU.

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace zarvo::shell::gtk {

// How the engine draws the page. Its compositor draws every frame through OpenGL. With a GPU
// that is the cheap path; without one OpenGL is Mesa's software rasterizer, and compositing a
// playing video through it costs far more processor time than drawing the page without the
// compositor (docs/performance.md has the figures). So the view leaves the compositor off
// where there is no GPU to draw with.
enum class Drawing {
  kEngineDefault,  // compositing as the page asks for it
  kNoCompositing,  // no GPU: draw without the compositor
  kUserChoice,     // the engine's own switch was given in the environment: leave it to that
};

struct DrawingFacts {
  bool gpu_render_node = false;     // a DRM render node this process can open
  bool software_gl_forced = false;  // the environment tells Mesa to rasterize in software
  bool engine_switch_set = false;   // WEBKIT_DISABLE/FORCE_COMPOSITING_MODE
};

[[nodiscard]] Drawing choose_drawing(const DrawingFacts& facts);

// Looks at the machine: render nodes in `dri` (normally /dev/dri) and the environment, read
// through `env` (normally getenv; absent variables give nullptr).
[[nodiscard]] DrawingFacts probe_drawing(
    const std::filesystem::path& dri = "/dev/dri",
    const std::function<const char*(const char*)>& env = [](const char* name) {
      return static_cast<const char*>(std::getenv(name));
    });

void apply_drawing(WebKitSettings* settings, Drawing drawing);

}  // namespace zarvo::shell::gtk
