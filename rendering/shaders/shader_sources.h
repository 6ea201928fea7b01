// The GLSL sources of rendering/shaders/, built into the library by file name.
#pragma once

#include <cstddef>

namespace qarnix::shaders {

struct ShaderSourceFile {
    const char* name;  // such as "common.glsl"
    const char* text;
};

extern const ShaderSourceFile kShaderSourceFiles[];
extern const size_t kShaderSourceFileCount;

// The text of a source file; null when there is none of that name.
const char* ShaderSource(const char* name);

}  // namespace qarnix::shaders
