// Zip preparation: an archive extracted into a fresh update folder. Nothing may be written outside
// that folder and nothing but files and folders may be made.
#include <unistd.h>

#include <filesystem>
#include <span>
#include <string>

#include "support.h"
#include "update/package/prepare.h"

namespace fs = std::filesystem;
using namespace zarvo::update;
using namespace zarvo::fuzz;

namespace {

// A deep nest, so that an entry climbing out of the update folder lands inside the watched root.
const fs::path& root() {
  static const fs::path path = [] {
    std::string templ = (fs::temp_directory_path() / "zarvo-prepare-fuzz-XXXXXX").string();
    require(mkdtemp(templ.data()) != nullptr, "a scratch folder can be made");
    fs::path deep = templ;
    for (int i = 0; i < 12; ++i) {
      deep /= "d";
    }
    fs::create_directories(deep);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(root(), ec);
    });
    return fs::path(templ);
  }();
  return path;
}

fs::path temp_folder() {
  fs::path deep = root();
  for (int i = 0; i < 12; ++i) {
    deep /= "d";
  }
  return deep / "tmp";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path tmp = temp_folder();
  fs::create_directory(tmp);
  const auto prepared = prepare_package(std::as_bytes(std::span(data, size)), PackageFormat::kZip,
                                        tmp, "ZARVO TV", "1.15.0");

  // Exactly one update folder was made, and every path under the root lies in it (or is one of
  // the folders the harness made).
  fs::path update_folder;
  for (const auto& entry : fs::directory_iterator(tmp)) {
    require(update_folder.empty(), "one update folder per preparation");
    update_folder = entry.path();
    require(entry.is_directory() && !entry.is_symlink(), "the update folder is a folder");
    require(update_folder.filename().string().starts_with("ZARVO TV-1.15.0-updater-"),
            "the update folder has its name");
  }
  require(!update_folder.empty(), "the update folder exists");
  const std::string inside = update_folder.string() + "/";
  for (auto it = fs::recursive_directory_iterator(root()); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& p = it->path();
    const std::string text = p.string();
    require(!it->is_symlink(), "no link is made");
    require(it->is_directory() || it->is_regular_file(), "only files and folders are made");
    if (text == update_folder.string() || text.starts_with(inside)) {
      continue;
    }
    require(it->is_directory() && tmp.string().starts_with(text) &&
                (text.size() == tmp.string().size() || tmp.string()[text.size()] == '/'),
            "nothing is written outside the update folder");
  }
  if (prepared) {
    require(prepared->path.string().starts_with(inside), "the installer lies in the update folder");
    const auto ext = prepared->path.extension();
    require(ext == ".exe" || ext == ".msi", "the installer is an .exe or an .msi");
  }
  fs::remove_all(tmp);
  return 0;
}
