#include "support/desktop.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/tools.h"

namespace zarvo::testing {

namespace fs = std::filesystem;

ClientProcess::ClientProcess(const fs::path& executable, const fs::path& home,
                             const EnvChanges& env_changes, fs::path stderr_path)
    : stderr_path_(stderr_path.empty() ? home / "stderr.txt" : std::move(stderr_path)) {
  // The home folder is the test's own, which no change replaces; the data and cache folders
  // follow it unless a change names them.
  EnvChanges changes = {{"HOME", home.string()}, {"XDG_DATA_HOME", {}}, {"XDG_CACHE_HOME", {}}};
  // A later value wins over the removals above: changed_environment drops the inherited
  // XDG_DATA_HOME once, skips the entry without a value and adds the one that has it.
  for (const auto& change : env_changes) {
    if (change.first != "HOME") {
      changes.push_back(change);
    }
  }
  // A client that could not start never has an exit status, which the test sees.
  static_cast<void>(child_.start({executable.string()}, changed_environment(changes),
                                 {.in = {}, .out = {}, .err = stderr_path_}));
}

// Reads the file anew on each call, so it can be polled while the client is still writing.
std::string ClientProcess::stderr_text() const {
  std::ifstream in(stderr_path_);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::optional<std::string> wait_for_window(std::string_view title,
                                           std::chrono::milliseconds timeout) {
  std::optional<std::string> id;
  eventually(
      [&] {
        // The title stands in single quotes for the shell, so it must not contain one, and xdotool
        // reads it as a regular expression.
        std::string found =
            run("xdotool search --onlyvisible --name '" + std::string(title) + "' 2>/dev/null");
        // xdotool prints one id per line when several windows match; the first is taken.
        if (auto nl = found.find('\n'); nl != std::string::npos) {
          found.resize(nl);
        }
        if (!found.empty()) {
          id = found;
        }
        return id.has_value();
      },
      timeout);
  return id;
}

Geometry window_geometry(const std::string& window) {
  Geometry g;
  std::istringstream in(run("xdotool getwindowgeometry --shell " + window));
  std::string line;
  while (std::getline(in, line)) {
    // The output has lines such as X=120. The value is converted before the key is looked at, so
    // whatever follows an "=" must start with a number.
    const auto eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    const std::string key = line.substr(0, eq);
    const int value = std::stoi(line.substr(eq + 1));
    if (key == "X")
      g.x = value;
    if (key == "Y")
      g.y = value;
    if (key == "WIDTH")
      g.width = value;
    if (key == "HEIGHT")
      g.height = value;
  }
  return g;
}

bool window_viewable(const std::string& window) {
  return run("xwininfo -id " + window + " 2>/dev/null").find("Map State: IsViewable") !=
         std::string::npos;
}

std::string active_window() {
  return run("xdotool getactivewindow 2>/dev/null");
}

std::size_t windows_titled(std::string_view title) {
  const std::string found =
      run("xdotool search --onlyvisible --name '" + std::string(title) + "' 2>/dev/null");
  return found.empty() ? 0
                       : static_cast<std::size_t>(std::count(found.begin(), found.end(), '\n')) + 1;
}

Geometry screen_geometry() {
  Geometry g;
  // Prints width and height, such as "1920 1080"; x and y stay 0.
  std::istringstream in(run("xdotool getdisplaygeometry"));
  in >> g.width >> g.height;
  return g;
}

std::string screen_pixel(int x, int y) {
  // ImageMagick prints a comment line, then e.g. "0,0: (2570,2570,3855)  #0A0A0F  srgb(10,10,15)"
  // with 16-bit channels in the parentheses; a grey pixel has one channel.
  const std::string text = run("import -silent -window root -crop 1x1+" + std::to_string(x) + "+" +
                               std::to_string(y) + " txt:- 2>/dev/null");
  // The search starts at the end of the comment line, so nothing in that line can match. Empty
  // output has no newline, and searching from npos finds nothing either.
  const auto at = text.find(": (", text.find('\n'));
  if (at == std::string::npos) {
    return {};
  }
  int r = 0, g = 0, b = 0;
  const int n = std::sscanf(text.c_str() + at, ": (%d,%d,%d)", &r, &g, &b);
  if (n == 1) {
    g = b = r;
  } else if (n != 3) {
    return {};
  }
  // 65535 / 257 is 255, so this maps 16-bit channels to 8 bits: 2570 becomes 10 and 3855 becomes
  // 15, which prints as "0a0a0f".
  r /= 257;
  g /= 257;
  b /= 257;
  char hex[7];
  std::snprintf(hex, sizeof hex, "%02x%02x%02x", r, g, b);
  return hex;
}

Pixels screen_area(const Geometry& area) {
  Pixels out;
  const std::string command = "import -silent -window root -crop " + std::to_string(area.width) +
                              "x" + std::to_string(area.height) + "+" + std::to_string(area.x) +
                              "+" + std::to_string(area.y) + " -depth 8 rgb:- 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return out;
  }
  std::string bytes;
  std::array<char, 65536> buf{};
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) {
    bytes.append(buf.data(), n);
  }
  ::pclose(pipe);
  // Three bytes per pixel: a 100x50 area must give exactly 15000. A failed capture, or one cut
  // short at the screen's edge, returns Pixels of zero size rather than shifted rows.
  if (bytes.size() != static_cast<std::size_t>(area.width) * area.height * 3) {
    return out;
  }
  out.width = area.width;
  out.height = area.height;
  out.rgb.reserve(bytes.size() / 3);
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
    // Through unsigned char first: where char is signed, a byte of 0xff would widen to 0xffffffff
    // and overwrite the other channels.
    out.rgb.push_back(static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                      static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                      static_cast<unsigned char>(bytes[i + 2]));
  }
  return out;
}

long differing_pixels(const fs::path& a, const fs::path& b) {
  // compare writes its count to standard error, hence 2>&1; null: drops the difference image.
  const std::string out =
      run("compare -metric AE -fuzz 8% '" + a.string() + "' '" + b.string() + "' null: 2>&1");
  return out.empty() ? -1 : std::atol(out.c_str());
}

double contrast_ratio(std::uint32_t a, std::uint32_t b) {
  const auto luminance = [](std::uint32_t rgb) {
    // Undoes the sRGB curve, giving linear light from 0 to 1. The mask keeps the low byte, so
    // callers only shift.
    const auto channel = [](std::uint32_t v) {
      const double c = static_cast<double>(v & 0xff) / 255.0;
      return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter. Black and white
  // give 1.05 / 0.05 = 21, equal colours 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool answers_ping(const std::string& window, std::chrono::milliseconds timeout) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return false;
  }
  const Window target = std::stoul(window);
  const Window root = DefaultRootWindow(display);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  // The answer is the same message sent to the root window, for the window manager; anyone
  // watching the root's children hears it too.
  XSelectInput(display, root, SubstructureNotifyMask);
  static long stamp = 1000;
  const long mine = ++stamp;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping);
  event.xclient.data.l[1] = mine;
  event.xclient.data.l[2] = static_cast<long>(target);
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);

  bool answered = false;
  const auto end = Clock::now() + timeout;
  while (!answered && Clock::now() < end) {
    while (!answered && XPending(display) > 0) {
      XEvent got;
      XNextEvent(display, &got);
      answered = got.type == ClientMessage && got.xclient.message_type == protocols &&
                 got.xclient.data.l[0] == static_cast<long>(ping) && got.xclient.data.l[1] == mine;
    }
    if (!answered) {
      pollfd fd{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      ::poll(&fd, 1, static_cast<int>(std::max<long>(left.count(), 0)));
    }
  }
  XCloseDisplay(display);
  return answered;
}

void close_window(std::string_view title) {
  // This is only a request; the client may still be running when it returns.
  run("wmctrl -c '" + std::string(title) + "'");
}

void press_keys(const std::string& window, const std::string& keys) {
  // --sync waits until the window is active, or the first keys could go to another one.
  run("xdotool windowactivate --sync " + window + " key " + keys);
}

std::vector<std::string> own_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.starts_with("[ZARVO TV]") || line.starts_with("thread '")) {
      lines.push_back(line);
    }
  }
  return lines;
}

std::vector<std::string> wait_for_own_lines(ClientProcess& client,
                                            std::chrono::milliseconds timeout) {
  std::vector<std::string> lines;
  eventually(
      [&] {
        lines = own_lines(client.stderr_text());
        // A client that has ended stops the wait early, so the result may be empty before the
        // timeout.
        return !lines.empty() || !client.running();
      },
      timeout);
  return lines;
}

}  // namespace zarvo::testing
