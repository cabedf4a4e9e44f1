# The tests of this folder that hold under the Windows ABI as well: this folder's test program
# runs them, and so does windows_unit_tests (tests/win32), cross-built and run under Wine. The
# others are listed in this folder's CMakeLists.txt alone.
set(shell_portable_tests
  browser_args_test.cpp
  engine_recovery_test.cpp
  local_content_test.cpp
  missing_runtime_test.cpp
  single_instance_test.cpp
  window_fit_test.cpp
  window_plan_test.cpp
)
