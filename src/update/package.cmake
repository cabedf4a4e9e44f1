# The package download, its signature check, and the installation.
add_library(zarvo_update_package STATIC
  ${CMAKE_CURRENT_LIST_DIR}/base64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install.cpp
  ${CMAKE_CURRENT_LIST_DIR}/minisign.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package_kind.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prepare.cpp
)
if(WIN32)
  target_sources(zarvo_update_package PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/win32/launch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/package_memory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/private_files.cpp)
  target_link_libraries(zarvo_update_package PRIVATE shell32 zarvo_shell_core)
else()
  target_sources(zarvo_update_package PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/linux/package_memory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/launch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/private_files.cpp)
endif()
target_include_directories(zarvo_update_package PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(zarvo_update_package
  PUBLIC zarvo_config zarvo_update_exchange
  PRIVATE zarvo_shell_core PkgConfig::SODIUM PkgConfig::LIBZIP)
target_link_libraries(zarvo_update INTERFACE zarvo_update_package)
