#include <gtest/gtest.h>

#include "shell/window_fit.h"

namespace zarvo::shell {
namespace {

TEST(WindowFit, CentredOnTheArea) {
  EXPECT_EQ(centred_in({1296, 839}, {0, 0, 1920, 1040}), (ScreenRect{312, 100, 1296, 839}));
  EXPECT_EQ(centred_in({1296, 839}, {-1920, 40, 1920, 1040}), (ScreenRect{-1608, 140, 1296, 839}));
  // Larger than the area: centred all the same, over its edges; the fit below brings it back.
  EXPECT_EQ(centred_in({1296, 840}, {0, 0, 1366, 728}), (ScreenRect{35, -56, 1296, 840}));
}

TEST(WindowFit, ShrunkToTheWorkAreaAndKeptInsideIt) {
  struct Case {
    const char* what;
    ScreenRect wanted;
    ScreenSize minimum;
    ScreenRect work;
    ScreenRect expected;
  };
  const Case cases[] = {
      {"fits: left as it is",
       {312, 100, 1296, 839},
       {376, 519},
       {0, 0, 1920, 1040},
       {312, 100, 1296, 839}},
      {"a 1366 x 768 laptop with its taskbar: lower, at the top",
       {35, -56, 1296, 839},
       {376, 519},
       {0, 0, 1366, 728},
       {35, 0, 1296, 728}},
      {"1920 x 1080 at 150 %: the whole work area",
       {-11, -102, 1942, 1245},
       {562, 779},
       {0, 0, 1920, 1032},
       {0, 0, 1920, 1032}},
      {"a monitor left of the primary, its taskbar at the top",
       {-1750, -20, 1296, 839},
       {376, 519},
       {-1920, 40, 1920, 1040},
       {-1750, 40, 1296, 839}},
      {"past the right and bottom edges: moved back",
       {900, 600, 1296, 839},
       {376, 519},
       {0, 0, 1920, 1040},
       {624, 201, 1296, 839}},
      {"past the left and top edges: moved back",
       {-300, -50, 800, 600},
       {376, 519},
       {0, 0, 1920, 1040},
       {0, 0, 800, 600}},
      {"the minimum is larger than the work area: the title bar stays on it",
       {-40, -90, 900, 700},
       {700, 650},
       {0, 0, 640, 480},
       {0, 0, 700, 650}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_to_work_area(c.wanted, c.minimum, c.work), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace zarvo::shell
