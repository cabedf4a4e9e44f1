# The WebView2 SDK: WebView2.h and the loader DLL that ships beside mirv.exe. The package comes
# from the NuGet registry through the machine's own client (`dotnet restore` of
# cmake/webview2/WebView2Sdk.csproj in locked mode, so the content hash in its lock file is
# checked), once per checkout, beside the cross-built libraries. ZARVO_WEBVIEW2_SDK names an
# unpacked package to take instead.
#
# Defines the interface target zarvo_webview2_sdk (the header, as a system header, with the one
# shim mingw-w64 needs) and ZARVO_WEBVIEW2_LOADER_DLL.

set(ZARVO_WEBVIEW2_SDK "" CACHE PATH
    "an unpacked Microsoft.Web.WebView2 package to build with, instead of restoring it")

set(_wv2_project_dir "${PROJECT_SOURCE_DIR}/cmake/webview2")
file(READ "${_wv2_project_dir}/packages.lock.json" _wv2_lock)
string(JSON ZARVO_WEBVIEW2_VERSION GET "${_wv2_lock}" dependencies net10.0
       Microsoft.Web.WebView2 resolved)

if(ZARVO_WEBVIEW2_SDK)
  set(_wv2_sdk "${ZARVO_WEBVIEW2_SDK}")
else()
  if(DEFINED _cross_dir)
    set(_wv2_work "${_cross_dir}/webview2")
  else()
    set(_wv2_work "${PROJECT_SOURCE_DIR}/build/webview2")
  endif()
  set(_wv2_sdk "${_wv2_work}/packages/microsoft.web.webview2/${ZARVO_WEBVIEW2_VERSION}")
  set(_wv2_stamp "${_wv2_work}/restored-${ZARVO_WEBVIEW2_VERSION}")
  if(NOT EXISTS "${_wv2_stamp}")
    find_program(DOTNET dotnet)
    if(NOT DOTNET)
      message(FATAL_ERROR
        "the Windows build needs the WebView2 SDK (NuGet package Microsoft.Web.WebView2 "
        "${ZARVO_WEBVIEW2_VERSION}), which the .NET SDK's `dotnet restore` fetches, and dotnet "
        "is not found: install the .NET SDK, or give an unpacked package with "
        "-DZARVO_WEBVIEW2_SDK=DIR")
    endif()
    # The restore writes its own bookkeeping next to the project: a copy in the build tree
    # keeps the source tree clean.
    file(REMOVE_RECURSE "${_wv2_work}/project")
    file(COPY "${_wv2_project_dir}/WebView2Sdk.csproj" "${_wv2_project_dir}/packages.lock.json"
         DESTINATION "${_wv2_work}/project")
    message(STATUS "Restoring Microsoft.Web.WebView2 ${ZARVO_WEBVIEW2_VERSION} with dotnet")
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
              DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
              ${DOTNET} restore "${_wv2_work}/project/WebView2Sdk.csproj" --locked-mode
              --packages "${_wv2_work}/packages"
      RESULT_VARIABLE _wv2_rc
      OUTPUT_VARIABLE _wv2_out
      ERROR_VARIABLE _wv2_out)
    if(NOT _wv2_rc EQUAL 0)
      message(FATAL_ERROR
        "the Windows build needs the WebView2 SDK (NuGet package Microsoft.Web.WebView2 "
        "${ZARVO_WEBVIEW2_VERSION}), and `dotnet restore` could not fetch it:\n${_wv2_out}\n"
        "Give an unpacked package with -DZARVO_WEBVIEW2_SDK=DIR to build without the registry.")
    endif()
    file(TOUCH "${_wv2_stamp}")
  endif()
endif()

set(_wv2_header "${_wv2_sdk}/build/native/include/WebView2.h")
set(ZARVO_WEBVIEW2_LOADER_DLL "${_wv2_sdk}/build/native/x64/WebView2Loader.dll")
foreach(_wv2_file "${_wv2_header}" "${ZARVO_WEBVIEW2_LOADER_DLL}")
  if(NOT EXISTS "${_wv2_file}")
    message(FATAL_ERROR "the WebView2 SDK in ${_wv2_sdk} has no ${_wv2_file}: "
                        "ZARVO_WEBVIEW2_SDK must name an unpacked Microsoft.Web.WebView2 package")
  endif()
endforeach()

# WebView2.h includes "EventToken.h"; mingw-w64 spells the file in lower case.
set(_wv2_shim "${CMAKE_BINARY_DIR}/webview2-shim")
file(WRITE "${_wv2_shim}/EventToken.h" "#include <eventtoken.h>\n")

add_library(zarvo_webview2_sdk INTERFACE)
target_include_directories(zarvo_webview2_sdk SYSTEM INTERFACE
  "${_wv2_sdk}/build/native/include" "${_wv2_shim}")
message(STATUS "WebView2 SDK ${ZARVO_WEBVIEW2_VERSION}: ${_wv2_sdk}")
