# The Windows packaging of a client build: the program's icon as an .ico file, the icon and
# version resource every client carries, and the NSIS installer that wraps a client.

set(ZARVO_PRODUCT_NAME "ZARVO TV")

# The icon is drawn by the program's own icon code, run on the build machine: the tool is built
# with the build machine's compiler, also when the rest is cross-built.
find_program(ZARVO_HOST_CXX NAMES g++ c++)
if(NOT ZARVO_HOST_CXX)
  message(FATAL_ERROR "the Windows icon needs a C++ compiler for the build machine (Debian: g++)")
endif()
set(_ico_dir "${CMAKE_BINARY_DIR}/generated/windows")
set(ZARVO_APP_ICO "${_ico_dir}/mirv.ico")
set(_ico_sources
    "${PROJECT_SOURCE_DIR}/packaging/windows/icon_ico.cpp"
    "${PROJECT_SOURCE_DIR}/packaging/windows/ico.cpp"
    "${PROJECT_SOURCE_DIR}/src/config/icon.cpp")
add_custom_command(
  OUTPUT "${ZARVO_APP_ICO}"
  COMMAND "${ZARVO_HOST_CXX}" -std=c++23 -O2 "-I${PROJECT_SOURCE_DIR}" "-I${PROJECT_SOURCE_DIR}/src"
          ${_ico_sources} -lz -o "${_ico_dir}/zarvo_icon_ico"
  COMMAND "${_ico_dir}/zarvo_icon_ico" "${ZARVO_APP_ICO}"
  DEPENDS ${_ico_sources} "${PROJECT_SOURCE_DIR}/packaging/windows/ico.h"
          "${PROJECT_SOURCE_DIR}/src/config/icon.h"
  COMMENT "Drawing the program's icon"
  VERBATIM)
add_custom_target(zarvo_app_icon DEPENDS "${ZARVO_APP_ICO}")

# The icon and the version resource of a client executable, for the version it was built with.
function(zarvo_windows_resources target version)
  string(REPLACE "." "," RC_VERSION "${version}")
  set(RC_VERSION_TEXT "${version}")
  set(RC_PRODUCT "${ZARVO_PRODUCT_NAME}")
  set(RC_ICON "${ZARVO_APP_ICO}")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc")
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/resources.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
  set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${ZARVO_APP_ICO}")
  add_dependencies(${target} zarvo_app_icon)
endfunction()

# zarvo_add_windows_installer(NAME CLIENT target OUTPUT file): makes OUTPUT, the installer of the
# client executable (installed as mirv.exe, stripped) and the WebView2 loader, for the client's
# version.
find_program(ZARVO_MAKENSIS makensis)
if(NOT ZARVO_MAKENSIS)
  message(FATAL_ERROR "the Windows installer needs makensis (Debian: nsis; scripts/setup)")
endif()
file(STRINGS "${PROJECT_SOURCE_DIR}/src/shell/missing_runtime.h" _runtime_url_line
     REGEX "\"https://[^\"]+\"")
string(REGEX MATCH "https://[^\"]+" ZARVO_RUNTIME_URL "${_runtime_url_line}")
function(zarvo_add_windows_installer name)
  cmake_parse_arguments(ARG "" "CLIENT;OUTPUT" "" ${ARGN})
  get_target_property(version ${ARG_CLIENT} ZARVO_VERSION)
  set(stage "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  set(script "${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi")
  add_custom_command(
    OUTPUT "${ARG_OUTPUT}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${stage}"
    COMMAND "${CMAKE_STRIP}" -o "${stage}/mirv.exe" "$<TARGET_FILE:${ARG_CLIENT}>"
    COMMAND "${ZARVO_MAKENSIS}" -V2 -WX -INPUTCHARSET UTF8
            "-DPRODUCT=${ZARVO_PRODUCT_NAME}" "-DVERSION=${version}"
            "-DIDENTIFIER=${ZARVO_IDENTIFIER}" "-DPUBLISHER=${ZARVO_MAKER_NAME}"
            "-DPROGRAM=${stage}/mirv.exe" "-DLOADER=${ZARVO_WEBVIEW2_LOADER_DLL}"
            "-DICON=${ZARVO_APP_ICO}" "-DRUNTIME_URL=${ZARVO_RUNTIME_URL}"
            "-DOUTFILE=${ARG_OUTPUT}" "${script}"
    DEPENDS ${ARG_CLIENT} "${script}" "${ZARVO_APP_ICO}" "${ZARVO_WEBVIEW2_LOADER_DLL}"
    COMMENT "Making the installer ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${ARG_OUTPUT}")
endfunction()
