# The manifest exchange: from the updater settings to a pending update.
find_package(OpenSSL REQUIRED)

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
# Reading the running process is the one platform call here.
if(NOT WIN32)
  target_sources(zarvo_update_exchange PRIVATE ${CMAKE_CURRENT_LIST_DIR}/linux/process_info.cpp)
endif()
target_include_directories(zarvo_update_exchange PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(zarvo_update_exchange PUBLIC zarvo_config PkgConfig::CURL
  PRIVATE OpenSSL::SSL OpenSSL::Crypto)

target_link_libraries(zarvo_update INTERFACE zarvo_update_exchange)
