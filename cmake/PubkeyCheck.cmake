# Configure fails on a public key that the client could not read. The key is base64 of minisign's
# public-key file: a comment line, then base64 of the "Ed" algorithm, an 8-byte key id and the
# 32-byte Ed25519 key. Only that second line matters to the client; the length of the whole varies
# because minisign writes the key id in the comment without leading zeros.
#
# `cmake -DZARVO_CHECK_PUBKEY=KEY -P PubkeyCheck.cmake` runs the check alone.
function(zarvo_check_pubkey key)
  set(what "ZARVO_UPDATER_PUBKEY")
  if(NOT key MATCHES "^[A-Za-z0-9+/]+=*$")
    message(FATAL_ERROR "${what} must be base64 of the minisign public-key file")
  endif()
  execute_process(COMMAND sh -c "printf '%s' \"$0\" | base64 -d" "${key}"
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} is not valid base64")
  endif()
  if(NOT text MATCHES "^untrusted comment:[^\n]*\n([^\n]*)\n?$")
    message(FATAL_ERROR "${what} does not decode to a minisign public-key file "
                        "(an untrusted comment line, then the key line)")
  endif()
  set(line "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "\r$" "" line "${line}")
  # 42 bytes are exactly 56 base64 characters without padding.
  if(NOT line MATCHES "^[A-Za-z0-9+/]+$")
    message(FATAL_ERROR "${what}: the key line is not base64")
  endif()
  execute_process(COMMAND sh -c "printf '%s' \"$0\" | base64 -d | od -An -v -tx1" "${line}"
                  OUTPUT_VARIABLE hex ERROR_QUIET)
  string(REGEX REPLACE "[ \n]" "" hex "${hex}")
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  if(NOT size EQUAL 42)
    message(FATAL_ERROR "${what}: the key line holds ${size} bytes, not the algorithm (2), "
                        "the key id (8) and the Ed25519 key (32)")
  endif()
  if(NOT hex MATCHES "^4564")
    message(FATAL_ERROR "${what}: the key is not an Ed25519 (\"Ed\") minisign key")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED ZARVO_CHECK_PUBKEY)
  zarvo_check_pubkey("${ZARVO_CHECK_PUBKEY}")
endif()
