# The manifest exchange: from the updater settings to a pending update.

add_library(zarvo_update_exchange STATIC
  ${CMAKE_CURRENT_LIST_DIR}/build_constants.cpp
  ${CMAKE_CURRENT_LIST_DIR}/checker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/endpoint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manifest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reason_phrase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/release_binding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rfc3339.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shown_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/version.cpp
)
# Reading the running process and handing the TLS library extra authorities are the platform
# calls here.
if(WIN32)
  target_sources(zarvo_update_exchange PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/win32/extra_trust.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/process_info.cpp)
  target_link_libraries(zarvo_update_exchange PRIVATE crypt32 zarvo_shell_core)
else()
  find_package(OpenSSL REQUIRED)
  target_sources(zarvo_update_exchange PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/linux/extra_trust.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/process_info.cpp)
  target_link_libraries(zarvo_update_exchange PRIVATE OpenSSL::SSL OpenSSL::Crypto)
endif()
target_include_directories(zarvo_update_exchange PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(zarvo_update_exchange PUBLIC zarvo_config PkgConfig::CURL)

target_link_libraries(zarvo_update INTERFACE zarvo_update_exchange)
