# The libraries a cross build for Windows links (libcurl on Schannel, libsodium, libzip with zlib,
# brotli's decoder) have no mingw-w64 packages in Debian: scripts/cross-deps builds them from
# Debian's source packages, once, into a folder that every build of this checkout shares. Later
# configure runs find them there and cost nothing.
set(ZARVO_CROSS_DEPS_DIR "${PROJECT_SOURCE_DIR}/build/cross-deps" CACHE PATH
    "where the cross-built Windows libraries are made and kept")

execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/cross-deps" "${ZARVO_CROSS_DEPS_DIR}"
                RESULT_VARIABLE _cross_deps_rc)
if(NOT _cross_deps_rc EQUAL 0)
  message(FATAL_ERROR "scripts/cross-deps could not build the Windows libraries")
endif()
set(_cross_prefix "${ZARVO_CROSS_DEPS_DIR}/prefix")
list(APPEND CMAKE_FIND_ROOT_PATH "${_cross_prefix}")
set(ENV{PKG_CONFIG_LIBDIR} "${_cross_prefix}/lib/pkgconfig:$ENV{PKG_CONFIG_LIBDIR}")
# Static libraries: their users need the libraries they use in turn (the Windows system ones).
set(PKG_CONFIG_ARGN --static)
