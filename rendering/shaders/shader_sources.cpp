// Looking up the built-in GLSL sources by file name.
#include "rendering/shaders/shader_sources.h"

#include <cstring>

namespace qarnix::shaders {

const char* ShaderSource(const char* name) {
    if (name == nullptr) return nullptr;
    for (size_t i = 0; i < kShaderSourceFileCount; ++i)
        if (std::strcmp(kShaderSourceFiles[i].name, name) == 0) return kShaderSourceFiles[i].text;
    return nullptr;
}

}  // namespace qarnix::shaders
