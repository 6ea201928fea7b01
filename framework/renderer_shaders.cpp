// GLSL programs and their bindings by name: constants, textures, samplers, uniform blocks.
#include <algorithm>
#include <string>
#include <vector>

#include "framework/gl_renderer_impl.h"
#include "framework/report.h"

namespace qarnix::framework {
namespace {

GLuint Compile(GLenum stage, const char* source) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // On failure the info log is cut to 1024 characters and the shader object is deleted, so
    // callers only see 0.
    if (ok) return shader;
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    // Only vertex and fragment stages are compiled here, so the label has just those two cases.
    ReportError("Could not compile %s shader: %s", stage == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
    glDeleteShader(shader);
    return 0;
}

GLuint Link(GLuint vertex, GLuint fragment) {
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Detaching after the link lets the glDeleteShader calls in CreateShader free the shader
    // objects at once; the linked program does not need them.
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    ReportError("Could not link shader: %s", log);
    glDeleteProgram(program);
    return 0;
}

// Only these sampler types are given texture units in Introspect; a uniform of any other sampler
// type gets none.
bool IsSamplerType(GLenum type) {
    switch (type) {
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_3D:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D: return true;
    default: return false;
    }
}

// Collects the default-block uniforms, gives each sampler its own texture unit, and
// gives each uniform block its own binding point.
void Introspect(GlShader& shader) {
    GLint count = 0;
    glGetProgramiv(shader.program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(shader.program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        const GLint location = glGetUniformLocation(shader.program, name);
        // Default-block uniforms always have a location, so this test separates them from block
        // members.
        if (location < 0) continue;  // a member of a uniform block
        std::string key(name);
        // Arrays are reported by their first element, such as "lights[0]", and are stored as
        // "lights" so callers look them up by the bare name.
        if (key.size() > 3 && key.compare(key.size() - 3, 3, "[0]") == 0) key.resize(key.size() - 3);
        shader.uniforms[key] = UniformInfo{location, type, size};
        if (IsSamplerType(type)) {
            // Units are handed out in the order samplers are found, and the unit number is the
            // index into unitTextures and unitSamplers, which always grow together.
            const auto unit = static_cast<GLuint>(shader.unitTextures.size());
            // The sampler uniform is pointed at its unit once here; ApplyShaderBindings then only
            // binds textures and samplers to those units.
            glProgramUniform1i(shader.program, location, static_cast<GLint>(unit));
            shader.textureUnits[key] = unit;
            shader.unitTextures.push_back(kInvalidId);
            shader.unitSamplers.push_back(kInvalidId);
        }
    }
    GLint blocks = 0;
    glGetProgramiv(shader.program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    for (GLint i = 0; i < blocks; ++i) {
        char name[256] = {};
        glGetActiveUniformBlockName(shader.program, static_cast<GLuint>(i), sizeof name, nullptr, name);
        // Each block's binding point equals its block index, so blockBindings is indexed by the
        // number stored in blocks.
        glUniformBlockBinding(shader.program, static_cast<GLuint>(i), static_cast<GLuint>(i));
        shader.blocks[name] = static_cast<GLuint>(i);
        // Starts each block with a default binding until SetUniformBuffer gives it a buffer.
        shader.blockBindings.emplace_back();
    }
}

// Components per element of a constant type; 0 for types set otherwise (samplers).
int ComponentsOf(GLenum type, bool* integer) {
    *integer = false;
    switch (type) {
    case GL_FLOAT: return 1;
    case GL_FLOAT_VEC2: return 2;
    case GL_FLOAT_VEC3: return 3;
    case GL_FLOAT_VEC4: return 4;
    // Matrices count all their floats, so a mat4 element takes 16 values from the caller.
    case GL_FLOAT_MAT3: return 9;
    case GL_FLOAT_MAT4: return 16;
    case GL_INT:
    case GL_BOOL:
    // Integer and boolean uniforms are scalar here, one value per element.
    case GL_UNSIGNED_INT: *integer = true; return 1;
    default: return 0;
    }
}

void WriteFloats(GLuint program, const UniformInfo& info, GLsizei elements, const float* values) {
    switch (info.type) {
    // elements is the number of array elements written, not the number of floats.
    case GL_FLOAT: glProgramUniform1fv(program, info.location, elements, values); break;
    case GL_FLOAT_VEC2: glProgramUniform2fv(program, info.location, elements, values); break;
    case GL_FLOAT_VEC3: glProgramUniform3fv(program, info.location, elements, values); break;
    case GL_FLOAT_VEC4: glProgramUniform4fv(program, info.location, elements, values); break;
    // GL_FALSE means the values are read column by column as GL stores them.
    case GL_FLOAT_MAT3: glProgramUniformMatrix3fv(program, info.location, elements, GL_FALSE, values); break;
    case GL_FLOAT_MAT4: glProgramUniformMatrix4fv(program, info.location, elements, GL_FALSE, values); break;
    default: break;
    }
}

}  // namespace

GlShader* Renderer::Impl::FindShader(uint32_t id) {
    auto it = shaders.find(id);
    // Returns a pointer into the map, which stays valid until that shader is erased.
    return it != shaders.end() ? &it->second : nullptr;
}

uint32_t Renderer::CreateShader(const char* vertexSource, const char* fragmentSource) {
    std::lock_guard<RendererMutex> lock(Mutex());
    if (!vertexSource || !fragmentSource) return kInvalidId;
    GLuint vertex = Compile(GL_VERTEX_SHADER, vertexSource);
    // Each step runs only if the one before succeeded, leaving 0 for the stages not reached.
    GLuint fragment = vertex ? Compile(GL_FRAGMENT_SHADER, fragmentSource) : 0;
    GLuint program = fragment ? Link(vertex, fragment) : 0;
    glDeleteShader(vertex);
    // Deleting name 0 is ignored by GL, so both calls can run whichever step failed.
    glDeleteShader(fragment);
    if (!program) return kInvalidId;
    GlShader shader;
    shader.program = program;
    Introspect(shader);
    // Catches GL errors raised during introspection; the program is deleted so no half-set shader
    // gets an id.
    if (!CheckGl("glLinkProgram")) {
        glDeleteProgram(program);
        return kInvalidId;
    }
    const uint32_t id = impl_->NewId();
    impl_->shaders[id] = std::move(shader);
    return id;
}

void Renderer::RemoveShader(uint32_t id) {
    std::lock_guard<RendererMutex> lock(Mutex());
    GlShader* shader = impl_->FindShader(id);
    if (!shader) return;
    if (impl_->currentShader == id) {
        // The program is unbound before deletion when it is the current one, and the current
        // shader is cleared so the next draw fails instead of using a dead id.
        glUseProgram(0);
        impl_->currentShader = kInvalidId;
    }
    glDeleteProgram(shader->program);
    impl_->shaders.erase(id);
    // Drops every cached vertex array built for this shader, whatever its layout.
    impl_->ForgetVertexArrays(id, kInvalidId);
}

bool Renderer::SetConstant(uint32_t shaderId, const char* name, const float* values, uint32_t count) {
    std::lock_guard<RendererMutex> lock(Mutex());
    GlShader* shader = impl_->FindShader(shaderId);
    if (!shader || !name || !values) return false;
    auto it = shader->uniforms.find(name);
    if (it == shader->uniforms.end()) return false;
    const UniformInfo& info = it->second;
    bool integer = false;
    const int components = ComponentsOf(info.type, &integer);
    // count must be a whole number of elements: for a vec3 uniform, 6 values are two elements and
    // 7 are refused.
    if (components == 0 || count == 0 || count % components != 0) return false;
    // Extra elements are dropped: a mat4 uniform with array size 1 given 32 values writes one
    // matrix.
    const auto elements = static_cast<GLsizei>(std::min<uint32_t>(count / components, info.arraySize));
    if (integer) {
        // Integer uniforms are scalar, so elements equals the value count; each float is converted
        // to GLint by truncation.
        std::vector<GLint> ints(values, values + elements);
        glProgramUniform1iv(shader->program, info.location, elements, ints.data());
    } else {
        WriteFloats(shader->program, info, elements, values);
    }
    return CheckGl("glProgramUniform");
}

bool Renderer::SetTexture(uint32_t shaderId, const char* name, uint32_t texture) {
    std::lock_guard<RendererMutex> lock(Mutex());
    GlShader* shader = impl_->FindShader(shaderId);
    if (!shader || !name) return false;
    auto it = shader->textureUnits.find(name);
    if (it == shader->textureUnits.end()) return false;
    // kInvalidId is accepted and leaves the unit with no texture, which ApplyShaderBindings binds
    // as 0.
    if (texture != kInvalidId && !impl_->FindTexture(texture)) return false;
    shader->unitTextures[it->second] = texture;
    return true;
}

bool Renderer::SetSampler(uint32_t shaderId, const char* name, uint32_t sampler) {
    std::lock_guard<RendererMutex> lock(Mutex());
    GlShader* shader = impl_->FindShader(shaderId);
    if (!shader || !name) return false;
    if (sampler != kInvalidId && !impl_->samplers.count(sampler)) return false;
    auto it = shader->textureUnits.find(name);
    // Any name that is not a sampler uniform sets the shared sampler, the fallback for units
    // without a sampler of their own.
    if (it == shader->textureUnits.end()) shader->sharedSampler = sampler;
    else shader->unitSamplers[it->second] = sampler;
    return true;
}

bool Renderer::SetUniformBuffer(uint32_t shaderId, const char* blockName, uint32_t buffer, size_t offset,
                                size_t bytes) {
    std::lock_guard<RendererMutex> lock(Mutex());
    GlShader* shader = impl_->FindShader(shaderId);
    if (!shader || !blockName) return false;
    auto it = shader->blocks.find(blockName);
    if (it == shader->blocks.end()) return false;
    if (buffer != kInvalidId) {
        GlBuffer* target = impl_->FindBuffer(buffer, BufferKind::Uniform);
        if (!target || offset >= target->bytes) return false;
        // A zero or too large size runs to the end of the buffer: with 256 bytes and offset 64,
        // the range becomes 192 bytes.
        if (bytes == 0 || bytes > target->bytes - offset) bytes = target->bytes - offset;
    }
    // With kInvalidId the block is stored as unbound, and ApplyShaderBindings binds nothing to its
    // point.
    shader->blockBindings[it->second] = UniformBlockBinding{buffer, offset, bytes};
    return true;
}

void Renderer::Impl::ApplyShaderBindings(const GlShader& shader) {
    glUseProgram(shader.program);
    // Every unit of the shader is rebound on each draw, because texture units and binding points
    // are context state that other shaders' draws change.
    for (size_t unit = 0; unit < shader.unitTextures.size(); ++unit) {
        GlTexture* texture = FindTexture(shader.unitTextures[unit]);
        glBindTextureUnit(static_cast<GLuint>(unit), texture ? texture->name : 0);
        const uint32_t samplerId =
            shader.unitSamplers[unit] != kInvalidId ? shader.unitSamplers[unit] : shader.sharedSampler;
        auto sampler = samplers.find(samplerId);
        glBindSampler(static_cast<GLuint>(unit), sampler != samplers.end() ? sampler->second : 0);
    }
    for (size_t point = 0; point < shader.blockBindings.size(); ++point) {
        const UniformBlockBinding& binding = shader.blockBindings[point];
        GlBuffer* buffer = FindBuffer(binding.buffer, BufferKind::Uniform);
        // Missing or removed buffers leave the point bound to nothing rather than to a stale
        // buffer.
        if (buffer)
            glBindBufferRange(GL_UNIFORM_BUFFER, static_cast<GLuint>(point), buffer->name,
                              static_cast<GLintptr>(binding.offset), static_cast<GLsizeiptr>(binding.bytes));
        else
            glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(point), 0);
    }
}

}  // namespace qarnix::framework
