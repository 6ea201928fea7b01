// Internal state of the OpenGL renderer, shared by its renderer_*.cpp files.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/egl_context.h"
#include "framework/gpu_fence.h"
#include "framework/renderer.h"

namespace qarnix::framework {

enum class BufferKind { Vertex, Index, Uniform };

struct GlBuffer {
    GLuint name = 0;
    BufferKind kind = BufferKind::Vertex;
    size_t bytes = 0;
    BufferUsage usage = BufferUsage::Static;
    GLenum indexType = GL_UNSIGNED_SHORT;
    uint32_t bytesPerIndex = 0;
    void* mapped = nullptr;
};

struct GlTexture {
    GLuint name = 0;
    GLuint framebuffer = 0;   // render targets only
    GLuint depthBuffer = 0;   // render targets with depth only
    TextureDesc desc;
};

struct UniformInfo {
    GLint location = -1;
    GLenum type = 0;
    GLint arraySize = 1;
};

struct UniformBlockBinding {
    uint32_t buffer = kInvalidId;
    size_t offset = 0;
    size_t bytes = 0;
};

struct GlShader {
    GLuint program = 0;
    std::unordered_map<std::string, UniformInfo> uniforms;
    std::unordered_map<std::string, GLuint> textureUnits;  // sampler uniform name → unit
    std::vector<uint32_t> unitTextures;                    // per unit: texture id
    std::vector<uint32_t> unitSamplers;                    // per unit: sampler id
    uint32_t sharedSampler = kInvalidId;                   // for units without their own
    std::unordered_map<std::string, GLuint> blocks;        // block name → binding point
    std::vector<UniformBlockBinding> blockBindings;        // per binding point
};

struct GlVertexLayout {
    struct Attribute {
        std::string name;
        uint32_t components;
        uint32_t offset;
    };
    std::vector<Attribute> attributes;
    uint32_t stride = 0;
};

struct TimestampQueries {
    static constexpr size_t kDepth = 4;  // queries in flight per name before one is reused
    GLuint queries[kDepth] = {};
    size_t next = 0;
    int latest = -1;
};

struct Renderer::Impl {
    std::unique_ptr<EglContext> egl;
    std::unique_ptr<RendererMutex> mutex;

    uint32_t nextId = 1;
    std::unordered_map<uint32_t, GlBuffer> buffers;
    std::unordered_map<uint32_t, GlTexture> textures;
    std::unordered_map<uint32_t, GLuint> samplers;
    std::unordered_map<uint32_t, GlShader> shaders;
    std::unordered_map<uint32_t, GlVertexLayout> layouts;
    std::map<std::pair<uint32_t, uint32_t>, GLuint> vertexArrays;  // (shader, layout) → VAO
    GLuint emptyVertexArray = 0;

    uint32_t currentShader = kInvalidId;
    uint32_t currentVertexBuffer = kInvalidId;
    uint32_t currentLayout = kInvalidId;
    uint32_t currentIndexBuffer = kInvalidId;

    std::unordered_map<std::string, TimestampQueries> timestamps;
    uint64_t timingFrame = 0;

    std::mutex fenceMutex;  // fences are looked up by waiters that do not hold the renderer mutex
    std::unordered_map<uint32_t, std::shared_ptr<GpuFence>> fences;

    uint32_t NewId() {
        if (nextId == kInvalidId) nextId = 1;  // ids never take the value meaning none
        return nextId++;
    }
    GlBuffer* FindBuffer(uint32_t id, BufferKind kind);
    GlTexture* FindTexture(uint32_t id);
    GlShader* FindShader(uint32_t id);
    void RemoveBuffer(uint32_t id, BufferKind kind);
    void ApplyShaderBindings(const GlShader& shader);
    GLuint VertexArrayFor(uint32_t shader, uint32_t layout);
    void ForgetVertexArrays(uint32_t shader, uint32_t layout);
    std::shared_ptr<GpuFence> FindFence(uint32_t id);
};

// Reads the GL error state; reports the failing call and returns false on an error.
bool CheckGl(const char* call);

}  // namespace qarnix::framework
