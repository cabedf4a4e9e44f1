# The tests of this folder that hold under the Windows ABI as well: this folder's test program
# runs them, and so does windows_unit_tests (tests/win32), cross-built and run under Wine. The
# others are listed in this folder's CMakeLists.txt alone.
set(update_exchange_portable_tests
  endpoint_test.cpp
  release_binding_test.cpp
  rfc3339_test.cpp
  shown_text_test.cpp
  version_test.cpp
)
