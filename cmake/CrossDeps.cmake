# The libraries a cross build for Windows links (libcurl on Schannel, libsodium, libzip with zlib,
# brotli's decoder) have no mingw-w64 packages in Debian: scripts/cross-deps builds them from
# Debian's source packages, once, into a folder that every build on this machine shares: the
# user's cache folder, one set for each recipe (the script and the cross compiler that builds
# it). Later configure runs, of this checkout or a fresh clone, find them there and cost nothing.
set(ZARVO_CROSS_DEPS_DIR "" CACHE PATH
    "where the cross-built Windows libraries are made and kept (empty: the user's cache folder)")
if(ZARVO_CROSS_DEPS_DIR)
  set(_cross_dir "${ZARVO_CROSS_DEPS_DIR}")
else()
  if(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_cache_home "$ENV{XDG_CACHE_HOME}")
  else()
    set(_cache_home "$ENV{HOME}/.cache")
  endif()
  file(SHA256 "${PROJECT_SOURCE_DIR}/scripts/cross-deps" _recipe)
  string(SHA256 _recipe "${_recipe} ${CMAKE_C_COMPILER} ${CMAKE_C_COMPILER_VERSION}")
  string(SUBSTRING "${_recipe}" 0 16 _recipe)
  set(_cross_dir "${_cache_home}/zarvo-tv/cross-deps-${_recipe}")
endif()

execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/cross-deps" "${_cross_dir}"
                RESULT_VARIABLE _cross_deps_rc)
if(NOT _cross_deps_rc EQUAL 0)
  message(FATAL_ERROR "scripts/cross-deps could not build the Windows libraries")
endif()
set(_cross_prefix "${_cross_dir}/prefix")
list(APPEND CMAKE_FIND_ROOT_PATH "${_cross_prefix}")
set(ENV{PKG_CONFIG_LIBDIR} "${_cross_prefix}/lib/pkgconfig:$ENV{PKG_CONFIG_LIBDIR}")
# Static libraries: their users need the libraries they use in turn (the Windows system ones).
set(PKG_CONFIG_ARGN --static)
