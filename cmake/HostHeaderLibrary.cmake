# A header-only library of the build machine, made usable in a cross build: the folder that holds
# the header is linked into the build tree on its own, so the host's other headers (its C
# library) never shadow the target's.
function(zarvo_host_header_library target header)
  find_path(_dir "${header}" PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT _dir)
    message(FATAL_ERROR "${header} was not found on the build machine")
  endif()
  string(REGEX REPLACE "/.*$" "" top "${header}")
  set(shim "${CMAKE_BINARY_DIR}/host-headers")
  file(MAKE_DIRECTORY "${shim}")
  file(CREATE_LINK "${_dir}/${top}" "${shim}/${top}" SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${shim}")
  unset(_dir CACHE)
endfunction()
