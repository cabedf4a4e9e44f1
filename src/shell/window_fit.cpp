#include "shell/window_fit.h"

#include <algorithm>

namespace zarvo::shell {

ScreenRect centred_in(ScreenSize size, ScreenRect area) {
  return ScreenRect{area.left + (area.width - size.width) / 2,
                    area.top + (area.height - size.height) / 2, size.width, size.height};
}

ScreenRect fit_to_work_area(ScreenRect wanted, ScreenSize minimum, ScreenRect work) {
  ScreenRect fitted = wanted;
  fitted.width = std::max(std::min(wanted.width, work.width), minimum.width);
  fitted.height = std::max(std::min(wanted.height, work.height), minimum.height);
  // The far edge first, then the near one: when both cannot hold, the near one wins.
  fitted.left = std::max(std::min(fitted.left, work.right() - fitted.width), work.left);
  fitted.top = std::max(std::min(fitted.top, work.bottom() - fitted.height), work.top);
  return fitted;
}

}  // namespace zarvo::shell
