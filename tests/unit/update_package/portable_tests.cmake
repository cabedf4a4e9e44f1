# The tests of this folder that hold under the Windows ABI as well: this folder's test program
# runs them, and so does windows_unit_tests (tests/win32), cross-built and run under Wine. The
# others are listed in this folder's CMakeLists.txt alone.
set(update_package_portable_tests blake2b_test.cpp command_line_test.cpp)
