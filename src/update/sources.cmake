# The files of zarvo_update, relative to this folder: named here once, for this folder's
# CMakeLists.txt and for the fuzz build.
#
# The parsers of what the update service and a downloaded package hold, with the few files they
# call (the package digest and its hash, the private files a package is written to); none reads a
# build setting, so the fuzz build compiles them as they are.
set(update_parsers
  base64.cpp
  build_constants.cpp
  endpoint.cpp
  manifest.cpp
  minisign.cpp
  package_digest.cpp
  package_format.cpp
  prepare.cpp
  private_files.cpp
  release_binding.cpp
  rfc3339.cpp
  shown_text.cpp
  version.cpp
)
set(update_linux_parsers linux/blake2b.cpp posix/private_files.cpp)
set(update_win32_parsers win32/blake2b.cpp win32/private_files.cpp)

# The exchange over HTTP, the download and the installation.
set(update_sources
  buffer_preparer.cpp
  checker.cpp
  command_line.cpp
  download.cpp
  http_client.cpp
  install.cpp
  reason_phrase.cpp
)
set(update_linux_sources
  linux/extra_trust.cpp
  linux/package_memory.cpp
  linux/process_info.cpp
  linux/server_check.cpp
  posix/launch.cpp
)
set(update_win32_sources
  win32/extra_trust.cpp
  win32/launch.cpp
  win32/package_memory.cpp
  win32/process_info.cpp
  win32/server_check.cpp
)
