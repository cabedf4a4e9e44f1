/*
 * Tests how the drawing mode is chosen, in the two steps used by the shell code: probe_drawing
 * looks at a device folder and the environment, and choose_drawing turns its findings into a mode.
 * Each case builds its own fake folder and a fake environment, so the result doesn't depend on the
 * machine that runs the test.
 */
#include "shell/gtk/drawing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace zarvo::shell::gtk {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  // An empty list means that the folder is not created at all, rather than created empty.
  std::vector<std::string> dri;  // files in the fake /dev/dri
  std::map<std::string, std::string> env;
  Drawing expected;
};

TEST(Drawing, ChoosesFromTheMachine) {
  const Case cases[] = {
      {"no dri folder at all (a container, Xvfb)", {}, {}, Drawing::kNoCompositing},
      {"a display node but no render node", {"card0"}, {}, Drawing::kNoCompositing},
      {"a render node", {"card0", "renderD128"}, {}, Drawing::kEngineDefault},
      {"a second GPU's render node only", {"renderD129"}, {}, Drawing::kEngineDefault},
      {"Mesa told to draw in software",
       {"renderD128"},
       {{"LIBGL_ALWAYS_SOFTWARE", "1"}},
       Drawing::kNoCompositing},
      {"Mesa's switch off",
       {"renderD128"},
       {{"LIBGL_ALWAYS_SOFTWARE", "0"}},
       Drawing::kEngineDefault},
      {"software gallium driver",
       {"renderD128"},
       {{"GALLIUM_DRIVER", "llvmpipe"}},
       Drawing::kNoCompositing},
      {"a hardware gallium driver",
       {"renderD128"},
       {{"GALLIUM_DRIVER", "radeonsi"}},
       Drawing::kEngineDefault},
      {"the engine's own switch wins over no GPU",
       {},
       {{"WEBKIT_FORCE_COMPOSITING_MODE", "1"}},
       Drawing::kUserChoice},
      {"the engine's own switch wins over a GPU",
       {"renderD128"},
       {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}},
       Drawing::kUserChoice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dri = fs::temp_directory_path() / ("zarvo-dri-" + std::to_string(::getpid()));
    fs::remove_all(dri);
    if (!c.dri.empty()) {
      fs::create_directories(dri);
      for (const auto& name : c.dri) {
        // The fakes are plain files with one zero byte, so a render node has to be recognised
        // without being a real device.
        std::ofstream(dri / name).put('\0');
      }
    }
    // Behaves like getenv: null for an unset name, otherwise a pointer into the case's own map,
    // which outlives the probe.
    const auto env = [&](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(choose_drawing(probe_drawing(dri, env)), c.expected);
    fs::remove_all(dri);
  }
}

}  // namespace
}  // namespace zarvo::shell::gtk
