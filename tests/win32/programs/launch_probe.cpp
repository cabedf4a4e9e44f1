// Starts an installer the way the update does: launch_probe FILE [ARGUMENT...]. On success the
// process ends with status 0 at once; a failed start is reported and the program runs on.
#include <cstdio>
#include <string>
#include <vector>

#include "update/launch.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: launch_probe FILE [ARGUMENT...]\n", stderr);
    return 2;
  }
  zarvo::update::InstallerLaunch launch{argv[1], std::vector<std::string>(argv + 2, argv + argc)};
  if (auto started = zarvo::update::launch_installer(launch); !started) {
    std::fprintf(stderr, "could not start the installer: %s\n", started.error().message().c_str());
    std::fputs("still running\n", stdout);
    return 3;
  }
  zarvo::update::exit_for_installer();
}
