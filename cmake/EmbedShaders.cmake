# Writes the GLSL files given in SOURCES into one C++ file (OUTPUT) as a table of
# {file name, text}, so that the library carries its shaders. Run with cmake -P.
set(body "")
set(count 0)
foreach(path IN LISTS SOURCES)
  get_filename_component(name ${path} NAME)
  file(READ ${path} text)
  string(APPEND body "    {\"${name}\", R\"glsl(${text})glsl\"},\n")
  math(EXPR count "${count} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp
"// Generated from the GLSL files of rendering/shaders/ at build time; edit those instead.
#include \"rendering/shaders/shader_sources.h\"

namespace qarnix::shaders {

const ShaderSourceFile kShaderSourceFiles[] = {
${body}};
const size_t kShaderSourceFileCount = ${count};

}  // namespace qarnix::shaders
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
