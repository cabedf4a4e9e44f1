# Configure fails on an apt repository key that the Debian package must not carry. The package
# installs the file as the keyring that its apt source names with Signed-By, so it must be what
# `gpg --export KEY` writes: binary OpenPGP public keys (apt takes a ".gpg" keyring only in that
# form), at least one of them, and no secret key, which would be published with every package.
#
# `cmake -DZARVO_CHECK_APT_KEYRING=FILE -P AptKeyCheck.cmake` runs the check alone.
function(zarvo_check_apt_keyring file)
  set(what "ZARVO_APT_KEYRING")
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "${what}: no such file: ${file}")
  endif()
  file(READ "${file}" head LIMIT 16)
  if(head MATCHES "^-----BEGIN")
    message(FATAL_ERROR "${what}: ${file} is ASCII-armored; give the key as `gpg --export KEY` "
                        "writes it, without --armor")
  endif()
  find_program(GPG gpg)
  if(NOT GPG)
    message(FATAL_ERROR "${what}: checking the key needs gpg (Debian: gnupg; scripts/setup)")
  endif()
  # gpg reads the key in a home of its own, made for this check only, and starts no agent.
  string(RANDOM LENGTH 12 tag)
  set(home "${CMAKE_BINARY_DIR}/apt-key-check-${tag}")
  file(MAKE_DIRECTORY "${home}")
  file(CHMOD "${home}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  execute_process(
    COMMAND "${GPG}" --homedir "${home}" --batch --no-autostart --show-keys --with-colons "${file}"
    OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_QUIET)
  file(REMOVE_RECURSE "${home}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what}: ${file} holds no OpenPGP key that gpg can read")
  endif()
  if(listing MATCHES "(^|\n)(sec|ssb):")
    message(FATAL_ERROR "${what}: ${file} holds a secret key; give only the public key "
                        "(`gpg --export KEY`)")
  endif()
  if(NOT listing MATCHES "(^|\n)pub:")
    message(FATAL_ERROR "${what}: ${file} holds no public key")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED ZARVO_CHECK_APT_KEYRING)
  zarvo_check_apt_keyring("${ZARVO_CHECK_APT_KEYRING}")
endif()
