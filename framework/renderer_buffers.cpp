// Vertex, index and persistently mapped uniform buffers.
#include <cstring>

#include "framework/gl_renderer_impl.h"
#include "framework/report.h"

namespace qarnix::framework {
namespace {

// Creates GL buffers with immutable storage and records each under a fresh id with its kind, size
// and usage in the renderer's buffer map; every public call holds the renderer mutex. Vertex and
// index buffers take their data at creation and accept later writes only when dynamic, while
// uniform buffers stay mapped from creation to removal so writes go straight into GPU-visible
// memory. Lookups by kind keep an id from being used or removed through another kind's call.
constexpr GLbitfield kPersistentMapping = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;

GLuint MakeBuffer(size_t bytes, BufferUsage usage, const void* data) {
    GLuint name = 0;
    glCreateBuffers(1, &name);
    // Only dynamic buffers get GL_DYNAMIC_STORAGE_BIT, which glNamedBufferSubData needs on
    // immutable storage; static ones cannot change after this.
    const GLbitfield flags = usage == BufferUsage::Dynamic ? GL_DYNAMIC_STORAGE_BIT : 0;
    glNamedBufferStorage(name, static_cast<GLsizeiptr>(bytes), data, flags);
    if (!CheckGl("glNamedBufferStorage")) {
        glDeleteBuffers(1, &name);
        return 0;
    }
    return name;
}

}  // namespace

GlBuffer* Renderer::Impl::FindBuffer(uint32_t id, BufferKind kind) {
    auto it = buffers.find(id);
    return it != buffers.end() && it->second.kind == kind ? &it->second : nullptr;
}

void Renderer::Impl::RemoveBuffer(uint32_t id, BufferKind kind) {
    GlBuffer* buffer = FindBuffer(id, kind);
    if (!buffer) return;
    // A mapped buffer is unmapped before deletion, and any current binding that named it is
    // cleared so no later draw uses the stale id.
    if (buffer->mapped) glUnmapNamedBuffer(buffer->name);
    glDeleteBuffers(1, &buffer->name);
    buffers.erase(id);
    if (currentVertexBuffer == id) currentVertexBuffer = kInvalidId;
    if (currentIndexBuffer == id) currentIndexBuffer = kInvalidId;
}

uint32_t Renderer::CreateVertexBuffer(size_t bytes, BufferUsage usage, const void* data) {
    std::lock_guard<RendererMutex> lock(Mutex());
    if (bytes == 0) return kInvalidId;
    GLuint name = MakeBuffer(bytes, usage, data);
    if (!name) return kInvalidId;
    const uint32_t id = impl_->NewId();
    impl_->buffers[id] = GlBuffer{name, BufferKind::Vertex, bytes, usage, GL_UNSIGNED_SHORT, 0, nullptr};
    return id;
}

uint32_t Renderer::CreateIndexBuffer(uint32_t count, uint32_t bytesPerIndex, BufferUsage usage, const void* data) {
    std::lock_guard<RendererMutex> lock(Mutex());
    if (count == 0 || (bytesPerIndex != 2 && bytesPerIndex != 4)) return kInvalidId;
    // Computed in size_t: 3 indices of 2 bytes give 6 bytes, read as GL_UNSIGNED_SHORT.
    const size_t bytes = size_t{count} * bytesPerIndex;
    GLuint name = MakeBuffer(bytes, usage, data);
    if (!name) return kInvalidId;
    const uint32_t id = impl_->NewId();
    const GLenum type = bytesPerIndex == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    impl_->buffers[id] = GlBuffer{name, BufferKind::Index, bytes, usage, type, bytesPerIndex, nullptr};
    return id;
}

bool Renderer::UpdateBuffer(uint32_t id, size_t offset, size_t bytes, const void* data) {
    std::lock_guard<RendererMutex> lock(Mutex());
    auto it = impl_->buffers.find(id);
    // Written as bytes > size − offset so offset + bytes cannot overflow: size 64, offset 60,
    // bytes 8 fails since 8 > 4.
    if (it == impl_->buffers.end() || !data || offset > it->second.bytes || bytes > it->second.bytes - offset)
        return false;
    GlBuffer& buffer = it->second;
    // Mapped uniform buffers are written straight through the pointer, with no GL call and no
    // usage check.
    if (buffer.mapped) {
        std::memcpy(static_cast<char*>(buffer.mapped) + offset, data, bytes);
        return true;
    }
    if (buffer.usage != BufferUsage::Dynamic) return false;
    glNamedBufferSubData(buffer.name, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), data);
    return CheckGl("glNamedBufferSubData");
}

void Renderer::RemoveVertexBuffer(uint32_t id) {
    std::lock_guard<RendererMutex> lock(Mutex());
    impl_->RemoveBuffer(id, BufferKind::Vertex);
}

void Renderer::RemoveIndexBuffer(uint32_t id) {
    std::lock_guard<RendererMutex> lock(Mutex());
    impl_->RemoveBuffer(id, BufferKind::Index);
}

uint32_t Renderer::CreateUniformBuffer(size_t bytes) {
    std::lock_guard<RendererMutex> lock(Mutex());
    if (bytes == 0) return kInvalidId;
    GLuint name = 0;
    glCreateBuffers(1, &name);
    // The same write, persistent and coherent bits go to both storage and map, so the mapping may
    // stay while the GPU reads the buffer and writes need no explicit flush.
    glNamedBufferStorage(name, static_cast<GLsizeiptr>(bytes), nullptr, kPersistentMapping);
    void* mapped = glMapNamedBufferRange(name, 0, static_cast<GLsizeiptr>(bytes), kPersistentMapping);
    if (!CheckGl("glMapNamedBufferRange") || !mapped) {
        glDeleteBuffers(1, &name);
        return kInvalidId;
    }
    // Zeroed so that parts of a block never written read as zero.
    std::memset(mapped, 0, bytes);
    const uint32_t id = impl_->NewId();
    impl_->buffers[id] = GlBuffer{name, BufferKind::Uniform, bytes, BufferUsage::Dynamic, 0, 0, mapped};
    return id;
}

void* Renderer::MappedUniformBuffer(uint32_t id) {
    std::lock_guard<RendererMutex> lock(Mutex());
    GlBuffer* buffer = impl_->FindBuffer(id, BufferKind::Uniform);
    return buffer ? buffer->mapped : nullptr;
}

void Renderer::RemoveUniformBuffer(uint32_t id) {
    std::lock_guard<RendererMutex> lock(Mutex());
    impl_->RemoveBuffer(id, BufferKind::Uniform);
}

size_t Renderer::UniformBufferAlignment() {
    std::lock_guard<RendererMutex> lock(Mutex());
    GLint alignment = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    // Never 0, so callers rounding offsets to it cannot divide by zero.
    return alignment > 0 ? static_cast<size_t>(alignment) : 1;
}

}  // namespace qarnix::framework
