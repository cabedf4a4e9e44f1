# The files of zarvo_update, relative to this folder: named here once, for this folder's
# CMakeLists.txt and for the fuzz build.
#
# The parsers of what the update service and a downloaded package hold, with the few files they
# call (the package digest and its hash, the private files a package is written to); none reads a
# build setting, so the fuzz build compiles them as they are.
set(update_parsers
  build_constants.cpp
  exchange/endpoint.cpp
  exchange/manifest.cpp
  exchange/rfc3339.cpp
  exchange/shown_text.cpp
  exchange/version.cpp
  package/base64.cpp
  package/minisign.cpp
  package/package_digest.cpp
  package/package_format.cpp
  package/prepare.cpp
  package/private_files.cpp
  package/release_binding.cpp
)
set(update_linux_parsers package/linux/blake2b.cpp package/linux/private_files.cpp)
set(update_win32_parsers package/win32/blake2b.cpp package/win32/private_files.cpp)

# The exchange over HTTP, the download and the installation.
set(update_sources
  exchange/checker.cpp
  exchange/http_client.cpp
  exchange/reason_phrase.cpp
  package/buffer_preparer.cpp
  package/command_line.cpp
  package/download.cpp
  package/install.cpp
)
set(update_linux_sources
  exchange/linux/extra_trust.cpp
  exchange/linux/server_check.cpp
  package/linux/launch.cpp
  package/linux/package_memory.cpp
  package/linux/process_info.cpp
)
set(update_win32_sources
  exchange/win32/extra_trust.cpp
  exchange/win32/server_check.cpp
  package/win32/launch.cpp
  package/win32/package_memory.cpp
  package/win32/process_info.cpp
)
