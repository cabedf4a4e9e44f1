# Every fixed loopback port of this build tree's test clients, test services and benchmarks, in
# one table. A client is built with its service's address compiled in, so these ports cannot be
# picked when a test runs; instead each build tree takes a block of its own when it is first
# configured, so that two checkouts (or a dev and a sanitizer tree) can run their tests side by
# side. The block is found from the build folder's path and moved on while any port in it is
# listened on; it stays with the tree from then on (ZARVO_TEST_PORT_BASE in the cache).
#
# The table: a name and its offset in the block. The variable ZARVO_PORT_<name> holds the port.
set(_zarvo_test_ports
    E2E 0          # tests/window/e2e: the end-to-end client's service
    UPDATE 1       # tests/window/update: the update flow's service
    STARTUP 2      # tests/window/startup: the start-up client's (never answered) service
    MEDIA 3        # tests/window/media: the live playback service
    VIEWER 4       # tests/window/viewer: the viewer tests' service
    WINE_UPDATE 5  # tests/window/wine: the Windows client's update service
    BENCH 6)       # bench: the benchmark client's service
set(_zarvo_port_block 16)
# Below Linux's ephemeral range (32768 and up), so that no outgoing connection takes one of them.
set(_zarvo_port_first 20000)
set(_zarvo_port_blocks 750)

# Whether anything listens on one of the ports BASE .. BASE+COUNT-1 of 127.0.0.1.
function(_zarvo_ports_taken base count out_var)
  math(EXPR last "${base} + ${count} - 1")
  execute_process(
    COMMAND bash -c "for p in $(seq ${base} ${last}); do
                       (exec 3<>/dev/tcp/127.0.0.1/$p) 2>/dev/null && exit 1
                     done; exit 0"
    RESULT_VARIABLE taken OUTPUT_QUIET ERROR_QUIET)
  if(taken EQUAL 0)
    set(${out_var} FALSE PARENT_SCOPE)
  else()
    set(${out_var} TRUE PARENT_SCOPE)
  endif()
endfunction()

if(NOT ZARVO_TEST_PORT_BASE)
  string(SHA256 _path_hash "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${_path_hash}" 0 6 _path_hash)
  math(EXPR _index "0x${_path_hash} % ${_zarvo_port_blocks}")
  foreach(_try RANGE 1 ${_zarvo_port_blocks})
    math(EXPR _base "${_zarvo_port_first} + ${_index} * ${_zarvo_port_block}")
    _zarvo_ports_taken(${_base} ${_zarvo_port_block} _taken)
    if(NOT _taken)
      break()
    endif()
    math(EXPR _index "(${_index} + 1) % ${_zarvo_port_blocks}")
  endforeach()
  if(_taken)
    message(FATAL_ERROR "no block of ${_zarvo_port_block} free loopback ports for the tests")
  endif()
  set(ZARVO_TEST_PORT_BASE ${_base}
      CACHE STRING "first loopback port of this build tree's test services (TestPorts.cmake)")
endif()

while(_zarvo_test_ports)
  list(POP_FRONT _zarvo_test_ports _name _offset)
  math(EXPR ZARVO_PORT_${_name} "${ZARVO_TEST_PORT_BASE} + ${_offset}")
endwhile()
math(EXPR _last "${ZARVO_TEST_PORT_BASE} + ${_zarvo_port_block} - 1")
message(STATUS "Test ports: ${ZARVO_TEST_PORT_BASE} to ${_last}")
