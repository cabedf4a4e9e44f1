# cmake -DINPUT=<file.br> -DOUTPUT=<file.cpp> -P EmbedPages.cmake
# Writes the compiled-in page set: one brotli-compressed "/index.html".
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from dist/index.html; do not edit.
#include \"shell/local_content.h\"

namespace zarvo::shell {
namespace {
constexpr unsigned char kIndexHtml[] = {${bytes}};
}  // namespace

LocalPageSet compiled_pages() {
  return LocalPageSet({LocalPage{\"/index.html\", kIndexHtml, \"text/html\"}});
}

}  // namespace zarvo::shell
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
