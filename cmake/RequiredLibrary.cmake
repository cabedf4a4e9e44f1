# A library the build cannot go without, found through pkg-config as the imported target
# PkgConfig::<prefix>. A missing one stops configuration and says where it comes from.
function(zarvo_required_library prefix modules where)
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET GLOBAL ${modules})
  if(NOT ${prefix}_FOUND)
    list(JOIN modules " and " names)
    message(FATAL_ERROR "ZARVO TV needs ${names}, which pkg-config does not find (${where}; "
                        "scripts/setup installs what the build needs)")
  endif()
endfunction()
