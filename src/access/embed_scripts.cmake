# cmake -DOUTPUT=<file.cpp> -DBRIDGE=<js> -DOPENER=<js> -DDIALOG=<js> -P embed_scripts.cmake
# Writes the page scripts as C++ string constants.
set(body "")
foreach(name BRIDGE OPENER DIALOG)
  file(READ "${${name}}" text)
  string(FIND "${text}" ")zjs\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${${name}} contains the literal's closing sequence")
  endif()
  string(TOLOWER "${name}" lower)
  string(APPEND body "extern const char k_${lower}_script[] = R\"zjs(${text})zjs\";\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from src/access/*.js; do not edit.
namespace zarvo::access::scripts {
${body}}  // namespace zarvo::access::scripts
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
