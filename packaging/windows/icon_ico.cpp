// Writes the program's icon, drawn at every size of a Windows icon, as an .ico file: the icon of
// mirv.exe, its installer and its shortcut. Built for the build machine, also in a cross build.
#include <cstdio>
#include <fstream>
#include <vector>

#include "config/icon.h"
#include "packaging/windows/ico.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zarvo_icon_ico OUT.ico\n");
    return 2;
  }
  std::vector<zarvo::config::Icon> images;
  for (const unsigned size : zarvo::packaging::kIcoSizes) {
    images.push_back(zarvo::config::draw_icon(size));
  }
  const std::string ico = zarvo::packaging::ico_file(images);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(ico.data(), static_cast<std::streamsize>(ico.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "zarvo_icon_ico: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
