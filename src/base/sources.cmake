# The files of zarvo_base, relative to this folder: named here once, for this folder's
# CMakeLists.txt and for the fuzz build, which compiles all of them on Linux.
set(base_sources fatal.cpp utf8.cpp)
set(base_linux_sources posix/os_posix.cpp)
set(base_win32_sources win32/executable.cpp win32/os_win32.cpp win32/pem.cpp win32/text.cpp)
