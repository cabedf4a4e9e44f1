# The tests of this folder that hold under the Windows ABI as well: this folder's test program
# runs them, and so does windows_unit_tests (tests/win32), cross-built and run under Wine. The
# others are listed in this folder's CMakeLists.txt alone.
set(config_portable_tests
  config_test.cpp
  icon_test.cpp
  updater_config_test.cpp
)
