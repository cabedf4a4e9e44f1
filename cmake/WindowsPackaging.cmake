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

# Authenticode. With a code-signing certificate (a PKCS#12 file, or a key on a PKCS#11 token with
# its certificate chain), mirv.exe is signed before NSIS packs it, the uninstaller inside the NSIS
# build before it is packed (!uninstfinalize), and the installer once it is written (!finalize);
# each is replaced only by a signed copy that verifies against ZARVO_AUTHENTICODE_CA and carries
# the version resource of the build. The password or PIN is never a setting: it comes from
# ZARVO_AUTHENTICODE_PASSWORD in the build's environment or is asked on the terminal.
# Without a certificate the files are built unsigned, and the build says so.
set(ZARVO_AUTHENTICODE_PKCS12 "" CACHE FILEPATH
    "code-signing certificate and key as a PKCS#12 file; empty: unsigned unless a token is given")
set(ZARVO_AUTHENTICODE_PKCS11_MODULE "" CACHE FILEPATH "PKCS#11 module of the code-signing token")
set(ZARVO_AUTHENTICODE_PKCS11_KEY "" CACHE STRING "the code-signing key on the token, a pkcs11: URI")
set(ZARVO_AUTHENTICODE_CERTS "" CACHE FILEPATH "the token key's certificate chain, PEM")
set(ZARVO_AUTHENTICODE_CA "" CACHE FILEPATH
    "the chain every signed file must verify against, PEM (a self-signed certificate: itself)")
set(ZARVO_AUTHENTICODE_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp server")
set(ZARVO_AUTHENTICODE_TSA_CA "" CACHE FILEPATH
    "the time-stamp server's chain, PEM (empty: the system's certificate store)")
set(ZARVO_AUTHENTICODE_SIGN "")
if(ZARVO_AUTHENTICODE_PKCS12 OR ZARVO_AUTHENTICODE_PKCS11_MODULE OR ZARVO_AUTHENTICODE_PKCS11_KEY)
  find_program(ZARVO_OSSLSIGNCODE osslsigncode)
  if(NOT ZARVO_OSSLSIGNCODE)
    message(FATAL_ERROR "Authenticode signing needs osslsigncode (Debian: osslsigncode; scripts/setup)")
  endif()
  if(ZARVO_AUTHENTICODE_PKCS12)
    if(ZARVO_AUTHENTICODE_PKCS11_MODULE OR ZARVO_AUTHENTICODE_PKCS11_KEY)
      message(FATAL_ERROR "give ZARVO_AUTHENTICODE_PKCS12 or the PKCS#11 token, not both")
    endif()
    if(NOT EXISTS "${ZARVO_AUTHENTICODE_PKCS12}")
      message(FATAL_ERROR "ZARVO_AUTHENTICODE_PKCS12: no such file ${ZARVO_AUTHENTICODE_PKCS12}")
    endif()
    set(_certificate --pkcs12 "${ZARVO_AUTHENTICODE_PKCS12}")
    set(_signer "${ZARVO_AUTHENTICODE_PKCS12}")
  else()
    if(NOT ZARVO_AUTHENTICODE_PKCS11_MODULE OR NOT ZARVO_AUTHENTICODE_PKCS11_KEY
       OR NOT ZARVO_AUTHENTICODE_CERTS)
      message(FATAL_ERROR "a PKCS#11 token needs ZARVO_AUTHENTICODE_PKCS11_MODULE, "
                          "ZARVO_AUTHENTICODE_PKCS11_KEY and ZARVO_AUTHENTICODE_CERTS")
    endif()
    set(_certificate --pkcs11-module "${ZARVO_AUTHENTICODE_PKCS11_MODULE}"
        --pkcs11-key "${ZARVO_AUTHENTICODE_PKCS11_KEY}" --certs "${ZARVO_AUTHENTICODE_CERTS}")
    set(_signer "${ZARVO_AUTHENTICODE_PKCS11_KEY}")
  endif()
  if(NOT EXISTS "${ZARVO_AUTHENTICODE_CA}")
    message(FATAL_ERROR "ZARVO_AUTHENTICODE_CA must name the certificate chain that the signed "
                        "files are verified against (a self-signed certificate: itself)")
  endif()
  set(ZARVO_AUTHENTICODE_SIGN "${PROJECT_SOURCE_DIR}/tools/zarvo-authenticode" sign ${_certificate}
      --ca "${ZARVO_AUTHENTICODE_CA}" --name "${ZARVO_PRODUCT_NAME}" --url "https://${ZARVO_MAKER_DOMAIN}/")
  if(ZARVO_AUTHENTICODE_TIMESTAMP_URL)
    list(APPEND ZARVO_AUTHENTICODE_SIGN --timestamp "${ZARVO_AUTHENTICODE_TIMESTAMP_URL}")
    if(ZARVO_AUTHENTICODE_TSA_CA)
      list(APPEND ZARVO_AUTHENTICODE_SIGN --tsa-ca "${ZARVO_AUTHENTICODE_TSA_CA}")
    endif()
    message(STATUS "Authenticode: signing with ${_signer}, time stamps from "
                   "${ZARVO_AUTHENTICODE_TIMESTAMP_URL}")
  else()
    message(STATUS "Authenticode: signing with ${_signer}, NOT time-stamped "
                   "(no ZARVO_AUTHENTICODE_TIMESTAMP_URL): the signatures lapse with the certificate")
  endif()
else()
  message(STATUS "Authenticode: no certificate given: mirv.exe, the uninstaller and the installer "
                 "will be UNSIGNED")
endif()

# The signing command as one shell text, for makensis, which runs it through the shell.
set(ZARVO_AUTHENTICODE_SIGN_SHELL "")
foreach(_word IN LISTS ZARVO_AUTHENTICODE_SIGN)
  string(REPLACE "'" "'\\''" _word "${_word}")
  string(APPEND ZARVO_AUTHENTICODE_SIGN_SHELL " '${_word}'")
endforeach()
string(STRIP "${ZARVO_AUTHENTICODE_SIGN_SHELL}" ZARVO_AUTHENTICODE_SIGN_SHELL)

# zarvo_add_windows_installer(NAME CLIENT target OUTPUT file): makes OUTPUT, the installer of the
# client executable (installed as mirv.exe, stripped) and the WebView2 loader, for the client's
# version; signed when the build has a certificate. The stage folder NAME/ keeps the mirv.exe and
# uninstall.exe that went into it.
find_program(ZARVO_MAKENSIS makensis)
if(NOT ZARVO_MAKENSIS)
  message(FATAL_ERROR "the Windows installer needs makensis (Debian: nsis; scripts/setup)")
endif()
file(STRINGS "${PROJECT_SOURCE_DIR}/src/shell/missing_runtime.h" _runtime_url_line
     REGEX "\"https://[^\"]+\"")
string(REGEX MATCH "https://[^\"]+" ZARVO_RUNTIME_URL "${_runtime_url_line}")
# Where the SDK's loader is, for the checks that the shipped one is that file, untouched.
file(WRITE "${CMAKE_BINARY_DIR}/webview2-loader.txt" "${ZARVO_WEBVIEW2_LOADER_DLL}\n")
function(zarvo_add_windows_installer name)
  cmake_parse_arguments(ARG "" "CLIENT;OUTPUT" "" ${ARGN})
  get_target_property(version ${ARG_CLIENT} ZARVO_VERSION)
  set(stage "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  set(script "${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi")
  if(ZARVO_AUTHENTICODE_SIGN)
    set(sign_program COMMAND ${ZARVO_AUTHENTICODE_SIGN} --version "${version}" "${stage}/mirv.exe")
    set(sign_define "-DSIGN=${ZARVO_AUTHENTICODE_SIGN_SHELL} --version '${version}'")
    set(signed_note COMMAND "${CMAKE_COMMAND}" -E echo "Signed: ${ARG_OUTPUT}")
    # The password prompt, when there is one, needs the terminal.
    set(terminal USES_TERMINAL)
  else()
    set(sign_program "")
    set(sign_define "")
    set(signed_note COMMAND "${CMAKE_COMMAND}" -E echo
        "UNSIGNED: ${ARG_OUTPUT}, mirv.exe and uninstall.exe carry no Authenticode signature")
    set(terminal "")
  endif()
  add_custom_command(
    OUTPUT "${ARG_OUTPUT}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${stage}"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${stage}/uninstall.exe"
    COMMAND "${CMAKE_STRIP}" -o "${stage}/mirv.exe" "$<TARGET_FILE:${ARG_CLIENT}>"
    ${sign_program}
    COMMAND "${ZARVO_MAKENSIS}" -V2 -WX -INPUTCHARSET UTF8
            "-DPRODUCT=${ZARVO_PRODUCT_NAME}" "-DVERSION=${version}"
            "-DIDENTIFIER=${ZARVO_IDENTIFIER}" "-DPUBLISHER=${ZARVO_MAKER_NAME}"
            "-DPROGRAM=${stage}/mirv.exe" "-DLOADER=${ZARVO_WEBVIEW2_LOADER_DLL}"
            "-DICON=${ZARVO_APP_ICO}" "-DRUNTIME_URL=${ZARVO_RUNTIME_URL}"
            "-DSTAGE=${stage}" ${sign_define}
            "-DOUTFILE=${ARG_OUTPUT}" "${script}"
    ${signed_note}
    DEPENDS ${ARG_CLIENT} "${script}" "${ZARVO_APP_ICO}" "${ZARVO_WEBVIEW2_LOADER_DLL}"
            "${PROJECT_SOURCE_DIR}/tools/zarvo-authenticode"
    COMMENT "Making the installer ${ARG_OUTPUT}"
    ${terminal}
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${ARG_OUTPUT}")
endfunction()
