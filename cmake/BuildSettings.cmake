# The compiled-in settings of a client build. Every value reaches the program through a generated
# header; the program itself reads no file and no environment to configure itself.

set(ZARVO_PROFILE "dev" CACHE STRING "Settings profile: dev or release")
set_property(CACHE ZARVO_PROFILE PROPERTY STRINGS dev release)

set(ZARVO_SERVICE_HOST "" CACHE STRING "host or host:port of the service")
set(ZARVO_MAKER_DOMAIN "" CACHE STRING "the maker's web domain, e.g. zarvo.tv")
set(ZARVO_MAKER_NAME "" CACHE STRING "the maker's name")
set(ZARVO_UPDATER_PUBKEY "" CACHE STRING "base64 of the minisign public key file")
set(ZARVO_EXTRA_CA_FILE "" CACHE FILEPATH "demo and test builds only: an extra PEM CA to trust")
set(ZARVO_APT_KEYRING "" CACHE FILEPATH
    "Debian package: the apt repository's public key, as gpg --export writes it")

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(_default_target "windows")
  set(_default_kind "nsis")
elseif(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
  set(_default_target "macos")
  set(_default_kind "none")
else()
  set(_default_target "linux")
  set(_default_kind "none")
endif()
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" _arch)
if(_arch MATCHES "^(amd64|x86_64|x64)$")
  set(_arch "x86_64")
elseif(_arch MATCHES "^(arm64|aarch64)$")
  set(_arch "aarch64")
elseif(_arch MATCHES "^(i.86|x86)$")
  set(_arch "i686")
endif()
set(ZARVO_UPDATE_TARGET "${_default_target}" CACHE STRING "update target: windows, linux or macos")
set(ZARVO_UPDATE_ARCH "${_arch}" CACHE STRING "update arch: x86_64, aarch64, i686, armv7")
set(ZARVO_PACKAGE_KIND "${_default_kind}" CACHE STRING "package kind: deb rpm appimage msi nsis none")
set_property(CACHE ZARVO_PACKAGE_KIND PROPERTY STRINGS deb rpm appimage msi nsis none)
if(NOT ZARVO_PACKAGE_KIND MATCHES "^(deb|rpm|appimage|msi|nsis|none)$")
  message(FATAL_ERROR "ZARVO_PACKAGE_KIND must be one of deb rpm appimage msi nsis none")
endif()

# The update package: the largest one downloaded, and whether its signature's trusted comment
# must name its version and platform (the form tools/zarvo-release writes). Off keeps packages
# signed the plain way installable; the demo build turns it on.
# The default is config::kDefaultMaxPackageBytes (2 GiB).
set(ZARVO_MAX_PACKAGE_BYTES 2147483648 CACHE STRING "largest update package, in bytes")
if(NOT ZARVO_MAX_PACKAGE_BYTES MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "ZARVO_MAX_PACKAGE_BYTES must be a positive number of bytes")
endif()
if(ZARVO_PROFILE STREQUAL "dev")
  set(_default_bound ON)
else()
  set(_default_bound OFF)
endif()
option(ZARVO_REQUIRE_BOUND_SIGNATURE "update signatures must name version and platform"
       ${_default_bound})

# The port of the local demo service that the dev build talks to.
set(ZARVO_DEMO_PORT 47443 CACHE STRING "loopback port of the demo service")

# Makes a minisign key pair without a password into DIR (once) and returns base64 of the public
# key file, the form that ZARVO_UPDATER_PUBKEY takes.
function(zarvo_make_dev_keys dir out_var)
  if(NOT EXISTS "${dir}/minisign.pub")
    find_program(MINISIGN minisign REQUIRED)
    file(MAKE_DIRECTORY "${dir}")
    execute_process(
      COMMAND "${MINISIGN}" -G -W -f -p "${dir}/minisign.pub" -s "${dir}/minisign.key"
      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "minisign could not make the development key pair in ${dir}")
    endif()
  endif()
  execute_process(COMMAND base64 -w0 "${dir}/minisign.pub" OUTPUT_VARIABLE b64
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not encode ${dir}/minisign.pub")
  endif()
  set(${out_var} "${b64}" PARENT_SCOPE)
endfunction()

# Makes a gpg key without a password into DIR/apt-gnupg (once), the development stand-in for the
# apt repository's key, and returns the file of its public key in the form ZARVO_APT_KEYRING takes.
function(zarvo_make_dev_apt_key dir out_var)
  set(keyring "${dir}/apt-keyring.gpg")
  if(NOT EXISTS "${keyring}")
    find_program(GPG gpg)
    find_program(GPGCONF gpgconf)
    if(NOT GPG OR NOT GPGCONF)
      message(FATAL_ERROR "the development apt repository key needs gpg (Debian: gnupg; "
                          "scripts/setup)")
    endif()
    set(home "${dir}/apt-gnupg")
    file(MAKE_DIRECTORY "${home}")
    file(CHMOD "${home}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    execute_process(
      COMMAND "${GPG}" --homedir "${home}" --batch --passphrase "" --quick-gen-key
              "ZARVO development apt repository" ed25519 sign never
      RESULT_VARIABLE made OUTPUT_QUIET ERROR_QUIET)
    execute_process(
      COMMAND "${GPG}" --homedir "${home}" --batch --export --output "${keyring}.part"
      RESULT_VARIABLE exported OUTPUT_QUIET ERROR_QUIET)
    # Key generation starts an agent for the home; none is left running after configure.
    execute_process(COMMAND "${GPGCONF}" --homedir "${home}" --kill all OUTPUT_QUIET ERROR_QUIET)
    if(NOT made EQUAL 0 OR NOT exported EQUAL 0 OR NOT EXISTS "${keyring}.part")
      file(REMOVE "${keyring}.part")
      message(FATAL_ERROR "gpg could not make the development apt repository key in ${home}")
    endif()
    file(RENAME "${keyring}.part" "${keyring}")
  endif()
  set(${out_var} "${keyring}" PARENT_SCOPE)
endfunction()

# Makes a CA and a server certificate for 127.0.0.1 and localhost into DIR (once).
function(zarvo_make_demo_tls dir)
  if(EXISTS "${dir}/server.pem")
    return()
  endif()
  find_program(OPENSSL openssl REQUIRED)
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${dir}/server.ext"
       "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
       "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n")
  set(cmds
      "req -x509 -newkey rsa:2048 -nodes -days 3650 -subj /CN=ZARVO-Demo-CA -keyout ca.key -out ca.pem -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"
      "req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr"
      "x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 -extfile server.ext -out server.pem")
  foreach(cmd IN LISTS cmds)
    separate_arguments(args UNIX_COMMAND "${cmd}")
    execute_process(COMMAND "${OPENSSL}" ${args} WORKING_DIRECTORY "${dir}"
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "openssl failed: ${cmd}")
    endif()
  endforeach()
endfunction()

include(PubkeyCheck)

if(ZARVO_PROFILE STREQUAL "dev")
  if(ZARVO_SERVICE_HOST STREQUAL "")
    set(ZARVO_SERVICE_HOST "127.0.0.1:${ZARVO_DEMO_PORT}" CACHE STRING "" FORCE)
  endif()
  if(ZARVO_MAKER_DOMAIN STREQUAL "")
    set(ZARVO_MAKER_DOMAIN "zarvo.tv" CACHE STRING "" FORCE)
  endif()
  if(ZARVO_MAKER_NAME STREQUAL "")
    set(ZARVO_MAKER_NAME "ZARVO" CACHE STRING "" FORCE)
  endif()
  set(ZARVO_DEV_KEY_DIR "${CMAKE_BINARY_DIR}/dev-keys")
  set(ZARVO_DEMO_TLS_DIR "${CMAKE_BINARY_DIR}/demo-tls")
  if(ZARVO_UPDATER_PUBKEY STREQUAL "")
    zarvo_make_dev_keys("${ZARVO_DEV_KEY_DIR}" _dev_pub)
    set(ZARVO_UPDATER_PUBKEY "${_dev_pub}" CACHE STRING "" FORCE)
  endif()
  zarvo_make_demo_tls("${ZARVO_DEMO_TLS_DIR}")
  if(ZARVO_EXTRA_CA_FILE STREQUAL "")
    set(ZARVO_EXTRA_CA_FILE "${ZARVO_DEMO_TLS_DIR}/ca.pem" CACHE FILEPATH "" FORCE)
  endif()
  if(ZARVO_PACKAGE_KIND STREQUAL "deb" AND ZARVO_APT_KEYRING STREQUAL "")
    zarvo_make_dev_apt_key("${ZARVO_DEV_KEY_DIR}" _dev_keyring)
    set(ZARVO_APT_KEYRING "${_dev_keyring}" CACHE FILEPATH "" FORCE)
  endif()
elseif(ZARVO_PROFILE STREQUAL "release")
  foreach(var ZARVO_SERVICE_HOST ZARVO_MAKER_DOMAIN ZARVO_MAKER_NAME ZARVO_UPDATER_PUBKEY)
    if("${${var}}" STREQUAL "")
      message(FATAL_ERROR "The release build needs ${var}")
    endif()
  endforeach()
  if(NOT ZARVO_EXTRA_CA_FILE STREQUAL "")
    message(FATAL_ERROR "The release build refuses ZARVO_EXTRA_CA_FILE")
  endif()
  if(ZARVO_PACKAGE_KIND STREQUAL "deb" AND ZARVO_APT_KEYRING STREQUAL "")
    message(FATAL_ERROR "The Debian package of the release build needs ZARVO_APT_KEYRING")
  endif()
else()
  message(FATAL_ERROR "ZARVO_PROFILE must be dev or release")
endif()

zarvo_check_pubkey("${ZARVO_UPDATER_PUBKEY}")
# Only the Debian package carries an apt source, and with it the repository's key.
if(ZARVO_PACKAGE_KIND STREQUAL "deb")
  include(AptKeyCheck)
  zarvo_check_apt_keyring("${ZARVO_APT_KEYRING}")
endif()
if(NOT ZARVO_MAKER_DOMAIN MATCHES "^[A-Za-z0-9-]+\\.[A-Za-z0-9-]+$")
  message(FATAL_ERROR "ZARVO_MAKER_DOMAIN must be a two-label domain such as zarvo.tv")
endif()
# The identifier: the maker's domain reversed, then the product word. It also names the installed
# desktop entry, icons and metadata, and is the window's class.
string(REPLACE "." ";" _labels "${ZARVO_MAKER_DOMAIN}")
list(REVERSE _labels)
list(JOIN _labels "." _reversed)
set(ZARVO_IDENTIFIER "${_reversed}.mirv")
if(NOT ZARVO_SERVICE_HOST MATCHES "^[A-Za-z0-9.-]+(:[0-9]+)?$")
  message(FATAL_ERROR "ZARVO_SERVICE_HOST must be host or host:port")
endif()

# Generates the settings of one client build and returns the name of a library that provides
# zarvo::config::compiled_settings(). Arguments override the cache values, so tests can build
# clients that talk to their own servers, or a client of the next version that updates one of
# this version. VERSION defaults to the project version.
function(zarvo_add_settings name)
  cmake_parse_arguments(ARG "" "SERVICE_HOST;EXTRA_CA_FILE;UPDATER_PUBKEY;VERSION" "" ${ARGN})
  if(NOT DEFINED ARG_VERSION)
    set(ARG_VERSION "${PROJECT_VERSION}")
  endif()
  if(NOT ARG_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "zarvo_add_settings: VERSION must be MAJOR.MINOR.PATCH, not '${ARG_VERSION}'")
  endif()
  foreach(key SERVICE_HOST EXTRA_CA_FILE UPDATER_PUBKEY)
    if(NOT DEFINED ARG_${key})
      set(ARG_${key} "${ZARVO_${key}}")
    endif()
  endforeach()
  zarvo_check_pubkey("${ARG_UPDATER_PUBKEY}")
  set(extra_ca "")
  if(NOT ARG_EXTRA_CA_FILE STREQUAL "")
    file(READ "${ARG_EXTRA_CA_FILE}" extra_ca)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ARG_EXTRA_CA_FILE}")
  endif()
  set(ZS_VERSION "${ARG_VERSION}")
  set(ZS_SERVICE_HOST "${ARG_SERVICE_HOST}")
  set(ZS_MAKER_DOMAIN "${ZARVO_MAKER_DOMAIN}")
  set(ZS_MAKER_NAME "${ZARVO_MAKER_NAME}")
  set(ZS_UPDATER_PUBKEY "${ARG_UPDATER_PUBKEY}")
  set(ZS_UPDATE_TARGET "${ZARVO_UPDATE_TARGET}")
  set(ZS_UPDATE_ARCH "${ZARVO_UPDATE_ARCH}")
  set(ZS_PACKAGE_KIND "${ZARVO_PACKAGE_KIND}")
  set(ZS_EXTRA_CA_PEM "${extra_ca}")
  set(ZS_MAX_PACKAGE_BYTES "${ZARVO_MAX_PACKAGE_BYTES}")
  if(ZARVO_REQUIRE_BOUND_SIGNATURE)
    set(ZS_REQUIRE_BOUND_SIGNATURE true)
  else()
    set(ZS_REQUIRE_BOUND_SIGNATURE false)
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  configure_file("${PROJECT_SOURCE_DIR}/src/config/compiled_settings.cpp.in"
                 "${dir}/compiled_settings.cpp" @ONLY)
  add_library(${name} STATIC "${dir}/compiled_settings.cpp")
  target_link_libraries(${name} PUBLIC zarvo_config)
endfunction()
