#include "update/package/prepare.h"

#include <zip.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/os.h"
#include "base/try.h"
#include "update/exchange/shown_text.h"
#include "update/package/private_files.h"
#include "update/update_error.h"

namespace zarvo::update {
namespace {

namespace fs = std::filesystem;

constexpr int kFolderAttempts = 64;
constexpr std::size_t kReadBlock = 64 * 1024;

// Names inside archives and the product name are UTF-8 on every platform.
fs::path utf8_path(std::string_view text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

// Six letters and digits from the system's secure random source; none when it has none.
std::optional<std::string> random_part() {
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Bytes from here up are drawn again, so that every character is as likely as any other.
  constexpr unsigned kUsable = 256 - 256 % alphabet.size();
  std::string part;
  while (part.size() < 6) {
    std::array<unsigned char, 16> bytes{};
    if (!base::os::secure_random(bytes)) {
      return std::nullopt;
    }
    for (const unsigned char b : bytes) {
      if (b < kUsable && part.size() < 6) {
        part += alphabet[b % alphabet.size()];
      }
    }
  }
  return part;
}

std::expected<fs::path, UpdateError> make_update_folder(const fs::path& temp_folder,
                                                        std::string_view product_name,
                                                        std::string_view version) {
  const std::string stem = std::string(product_name) + "-" + std::string(version) + "-updater-";
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    const auto part = random_part();
    if (!part) {
      return std::unexpected(io_error("no source of random numbers"));
    }
    fs::path folder = temp_folder / utf8_path(stem + *part);
    if (ZARVO_TRY(create_private_folder(folder)) == FolderCreation::kCreated) {
      return folder;
    }
  }
  return std::unexpected(io_error("no free name for the update folder in " + temp_folder.string()));
}

std::expected<void, UpdateError> write_file(const fs::path& path,
                                            std::span<const std::byte> bytes) {
  auto file = ZARVO_TRY(NewFile::create(path));
  ZARVO_TRY(file.write(bytes));
  return file.close();
}

// Entry names are relative paths with "/" between parts. Anything that could name a place
// outside the folder on either platform is refused: absolute names, "..", backslashes, and
// drive or stream names (":"). Empty and "." parts are dropped.
std::optional<fs::path> entry_path(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
      name.find(':') != std::string_view::npos) {
    return std::nullopt;
  }
  fs::path relative;
  while (!name.empty()) {
    const std::size_t end = name.find('/');
    const std::string_view part = name.substr(0, end);
    name = end == std::string_view::npos ? std::string_view{} : name.substr(end + 1);
    if (part == "..") {
      return std::nullopt;
    }
    if (!part.empty() && part != ".") {
      relative /= utf8_path(part);
    }
  }
  return relative;
}

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

struct PlannedEntry {
  zip_uint64_t index = 0;
  fs::path relative;
  bool is_folder = false;
};

std::expected<Archive, UpdateError> open_archive(std::span<const std::byte> bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    auto failure = invalid_archive(zip_error_strerror(&error));
    zip_error_fini(&error);
    return std::unexpected(failure);
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) {
    zip_source_free(source);
    auto failure = invalid_archive(zip_error_strerror(&error));
    zip_error_fini(&error);
    return std::unexpected(failure);
  }
  zip_error_fini(&error);
  return Archive(archive);
}

// Every entry is checked before anything is written, so a refused archive leaves only the empty
// folder behind.
std::expected<std::vector<PlannedEntry>, UpdateError> plan_extraction(zip_t* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0) {
    return std::unexpected(invalid_archive(zip_strerror(archive)));
  }
  std::vector<PlannedEntry> plan;
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0) {
      return std::unexpected(invalid_archive(zip_strerror(archive)));
    }
    const std::string_view name = stat.name;
    auto relative = entry_path(name);
    if (!relative) {
      return std::unexpected(
          invalid_archive("the entry \"" + shown_text(name) + "\" leads outside the folder"));
    }
    const bool is_folder = name.ends_with('/');
    if (!is_folder && stat.comp_method != ZIP_CM_STORE) {
      return std::unexpected(unsupported_archive("Compression method not supported"));
    }
    if (!is_folder && stat.encryption_method != ZIP_EM_NONE) {
      return std::unexpected(unsupported_archive("Encryption method not supported"));
    }
    if (!relative->empty()) {
      plan.push_back({index, std::move(*relative), is_folder});
    }
  }
  return plan;
}

std::expected<void, UpdateError> make_folders(const fs::path& folder, const fs::path& relative) {
  fs::path current = folder;
  for (const auto& part : relative) {
    current /= part;
    const FolderCreation created = ZARVO_TRY(create_private_folder(current));
    std::error_code error;
    if (created == FolderCreation::kNameTaken &&
        !fs::is_directory(fs::symlink_status(current, error))) {
      return std::unexpected(
          invalid_archive("the entry \"" + relative.generic_string() + "\" clashes with a file"));
    }
  }
  return {};
}

std::expected<void, UpdateError> extract_entry(zip_t* archive, const PlannedEntry& entry,
                                               const fs::path& folder) {
  if (entry.is_folder) {
    return make_folders(folder, entry.relative);
  }
  ZARVO_TRY(make_folders(folder, entry.relative.parent_path()));
  Entry source(zip_fopen_index(archive, entry.index, 0));
  if (!source) {
    return std::unexpected(invalid_archive(zip_strerror(archive)));
  }
  auto file = ZARVO_TRY(NewFile::create(folder / entry.relative));
  std::vector<std::byte> block(kReadBlock);
  for (;;) {
    const zip_int64_t read = zip_fread(source.get(), block.data(), block.size());
    if (read < 0) {
      return std::unexpected(invalid_archive(zip_file_strerror(source.get())));
    }
    if (read == 0) {
      break;
    }
    ZARVO_TRY(file.write(std::span(block).first(static_cast<std::size_t>(read))));
  }
  return file.close();
}

std::expected<InstallerPackage, UpdateError> extract_zip(std::span<const std::byte> bytes,
                                                         const fs::path& folder) {
  const auto archive = ZARVO_TRY(open_archive(bytes));
  for (const auto& entry : ZARVO_TRY(plan_extraction(archive.get()))) {
    ZARVO_TRY(extract_entry(archive.get(), entry, folder));
  }

  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    if (path.extension() == ".exe") {
      return InstallerPackage{InstallerKind::kNsis, path};
    }
    if (path.extension() == ".msi") {
      return InstallerPackage{InstallerKind::kMsi, path};
    }
  }
  if (error) {
    return std::unexpected(io_error(error.message()));
  }
  return std::unexpected(UpdateError::nothing_to_install());
}

}  // namespace

std::expected<InstallerPackage, UpdateError> prepare_package(std::span<const std::byte> bytes,
                                                             PackageFormat kind,
                                                             const fs::path& temp_folder,
                                                             std::string_view product_name,
                                                             std::string_view version) {
  const fs::path folder = ZARVO_TRY(make_update_folder(temp_folder, product_name, version));
  if (kind == PackageFormat::kZip) {
    return extract_zip(bytes, folder);
  }
  const bool is_msi = kind == PackageFormat::kMsi;
  InstallerPackage package{
      is_msi ? InstallerKind::kMsi : InstallerKind::kNsis,
      folder / utf8_path(std::string(product_name) + "-" + std::string(version) + "-installer" +
                         (is_msi ? ".msi" : ".exe"))};
  ZARVO_TRY(write_file(package.path, bytes));
  return package;
}

}  // namespace zarvo::update
