# A build without the HTTP client, libsodium or libzip (the Windows cross build): the pure parts
# of the update (versions, dates, base64, command lines, build constants, the release binding of
# a signature, the escaping of quoted text) and the platform's process information and installer
# launch, without the exchange, the signature check or the package preparation.
add_library(zarvo_update_pure STATIC
  ${CMAKE_CURRENT_LIST_DIR}/base64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/build_constants.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package_kind.cpp
  ${CMAKE_CURRENT_LIST_DIR}/release_binding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rfc3339.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shown_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/version.cpp
)
if(WIN32)
  target_sources(zarvo_update_pure PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/win32/launch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/private_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/process_info.cpp)
  target_link_libraries(zarvo_update_pure PRIVATE zarvo_shell_core shell32)
else()
  target_sources(zarvo_update_pure PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/posix/launch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/private_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/process_info.cpp)
endif()
target_include_directories(zarvo_update_pure PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(zarvo_update_pure PUBLIC zarvo_config)
target_link_libraries(zarvo_update INTERFACE zarvo_update_pure)
