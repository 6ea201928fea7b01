// Pipeline state, vertex layouts and the draw calls (indexed, instanced, vertex-id generated).
#include <algorithm>

#include "framework/gl_renderer_impl.h"
#include "framework/report.h"

namespace qarnix::framework {
namespace {

GLenum ToGl(Topology topology) {
    switch (topology) {
    case Topology::TriangleStrip: return GL_TRIANGLE_STRIP;
    case Topology::Lines: return GL_LINES;
    case Topology::Triangles: break;
    }
    return GL_TRIANGLES;
}

constexpr GLuint kVertexBinding = 0;

}  // namespace

uint32_t Renderer::CreateVertexLayout(const VertexAttribute* attributes, uint32_t count, uint32_t stride) {
    std::lock_guard<RendererMutex> lock(Mutex());
    // Rejects a null array, an empty layout or a zero stride before anything is stored, so a
    // failed call leaves no layout behind.
    if (!attributes || count == 0 || stride == 0) return kInvalidId;
    GlVertexLayout layout;
    layout.stride = stride;
    for (uint32_t i = 0; i < count; ++i) {
        const VertexAttribute& a = attributes[i];
        // Each attribute is read as floats, so it must fit inside one vertex: with stride 20, an
        // attribute at offset 12 with 3 components ends at 12 + 12 = 24 > 20 and the whole layout
        // is refused.
        if (!a.name || a.components < 1 || a.components > 4 || a.offset + a.components * sizeof(float) > stride)
            return kInvalidId;
        layout.attributes.push_back({a.name, a.components, a.offset});
    }
    const uint32_t id = impl_->NewId();
    impl_->layouts[id] = std::move(layout);
    return id;
}

void Renderer::RemoveVertexLayout(uint32_t id) {
    std::lock_guard<RendererMutex> lock(Mutex());
    // Unknown ids return here, so removing a layout twice does nothing.
    if (!impl_->layouts.erase(id)) return;
    // kInvalidId on the shader side makes the layout alone select the cached vertex arrays to
    // delete.
    impl_->ForgetVertexArrays(kInvalidId, id);
    // The vertex buffer is cleared with the layout because SetVertexBuffer always pairs them; a
    // draw with a removed layout would otherwise reach layouts.at in VertexArrayFor.
    if (impl_->currentLayout == id) impl_->currentLayout = impl_->currentVertexBuffer = kInvalidId;
}

void Renderer::Impl::ForgetVertexArrays(uint32_t shader, uint32_t layout) {
    for (auto it = vertexArrays.begin(); it != vertexArrays.end();) {
        // An entry goes if either half of its key matches, so one pass serves both shader removal
        // and layout removal.
        if (it->first.first == shader || it->first.second == layout) {
            glDeleteVertexArrays(1, &it->second);
            // erase returns the next iterator, so the loop can keep walking the map while
            // deleting.
            it = vertexArrays.erase(it);
        } else {
            ++it;
        }
    }
}

// Attribute locations belong to the program, so a vertex array is made per shader and layout.
GLuint Renderer::Impl::VertexArrayFor(uint32_t shaderId, uint32_t layoutId) {
    auto key = std::make_pair(shaderId, layoutId);
    auto found = vertexArrays.find(key);
    // Cached per pair; the vertex buffer is not part of the key and is attached at each draw
    // instead.
    if (found != vertexArrays.end()) return found->second;
    // at() expects both ids to exist; callers pass only ids already checked by FindShader or
    // SetVertexBuffer.
    const GlShader& shader = shaders.at(shaderId);
    const GlVertexLayout& layout = layouts.at(layoutId);
    GLuint vao = 0;
    glCreateVertexArrays(1, &vao);
    for (const auto& attribute : layout.attributes) {
        const GLint location = glGetAttribLocation(shader.program, attribute.name.c_str());
        if (location < 0) continue;  // the shader does not read it
        glEnableVertexArrayAttrib(vao, static_cast<GLuint>(location));
        glVertexArrayAttribFormat(vao, static_cast<GLuint>(location), static_cast<GLint>(attribute.components),
                                  GL_FLOAT, GL_FALSE, attribute.offset);
        // Every attribute reads from the one binding point, so a single buffer with the layout's
        // stride feeds all of them.
        glVertexArrayAttribBinding(vao, static_cast<GLuint>(location), kVertexBinding);
    }
    vertexArrays[key] = vao;
    return vao;
}

bool Renderer::BindRenderTarget(uint32_t id) {
    std::lock_guard<RendererMutex> lock(Mutex());
    GlTexture* texture = impl_->FindTexture(id);
    if (!texture || !texture->framebuffer) return false;
    // The viewport is set to the target's size here, and UnbindRenderTarget leaves it as it is;
    // reset it with SetViewport after returning to the default framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, texture->framebuffer);
    glViewport(0, 0, static_cast<GLsizei>(texture->desc.width), static_cast<GLsizei>(texture->desc.height));
    return true;
}

void Renderer::UnbindRenderTarget() {
    std::lock_guard<RendererMutex> lock(Mutex());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool Renderer::ClearRenderTarget(uint32_t id, const float rgba[4], float depth) {
    std::lock_guard<RendererMutex> lock(Mutex());
    GlTexture* texture = impl_->FindTexture(id);
    if (!texture || !texture->framebuffer || !rgba) return false;
    // Clears ignore the scissor only when it is off; a clear covers the whole target.
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    // Draw buffer 0 is the texture attached as GL_COLOR_ATTACHMENT0 in Allocate.
    glClearNamedFramebufferfv(texture->framebuffer, GL_COLOR, 0, rgba);
    if (texture->depthBuffer) {
        // A depth clear writes only where the depth mask allows, so the mask is forced on first.
        glDepthMask(GL_TRUE);
        glClearNamedFramebufferfv(texture->framebuffer, GL_DEPTH, 0, &depth);
    }
    // Puts the scissor test back as the caller had it.
    if (scissor) glEnable(GL_SCISSOR_TEST);
    return CheckGl("glClearNamedFramebufferfv");
}

bool Renderer::ClearRenderTargetRows(uint32_t id, const float rgba[4], uint32_t firstRow, uint32_t rows) {
    std::lock_guard<RendererMutex> lock(Mutex());
    GlTexture* texture = impl_->FindTexture(id);
    if (!texture || !texture->framebuffer || !rgba) return false;
    // Rows past the bottom of the target, or a zero row count, leave nothing to clear and count as
    // success.
    if (firstRow >= texture->desc.height || rows == 0) return true;
    // Clamps the band to the texture: with height 100, firstRow 90 and rows 20, only 10 rows are
    // cleared.
    rows = std::min(rows, texture->desc.height - firstRow);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLint box[4] = {};
    // The caller's scissor box is saved so the band below can be restored afterwards.
    glGetIntegerv(GL_SCISSOR_BOX, box);
    glEnable(GL_SCISSOR_TEST);
    // GL window rows count from the bottom, so firstRow 0 is the lowest row of the texture; the
    // band spans the full width.
    glScissor(0, static_cast<GLint>(firstRow), static_cast<GLsizei>(texture->desc.width), static_cast<GLsizei>(rows));
    // Only the colour buffer is cleared here; a depth buffer keeps its contents.
    glClearNamedFramebufferfv(texture->framebuffer, GL_COLOR, 0, rgba);
    glScissor(box[0], box[1], box[2], box[3]);
    if (!scissor) glDisable(GL_SCISSOR_TEST);
    return CheckGl("glClearNamedFramebufferfv");
}

void Renderer::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    std::lock_guard<RendererMutex> lock(Mutex());
    glViewport(x, y, width, height);
}

void Renderer::SetScissor(bool enabled, int32_t x, int32_t y, int32_t width, int32_t height) {
    std::lock_guard<RendererMutex> lock(Mutex());
    if (!enabled) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
}

void Renderer::SetClipDistances(uint32_t count) {
    std::lock_guard<RendererMutex> lock(Mutex());
    GLint supported = 0;
    glGetIntegerv(GL_MAX_CLIP_DISTANCES, &supported);
    // Walks every distance the implementation offers, enabling the first count and disabling the
    // rest, so a smaller count turns off distances left on by an earlier call; a count above the
    // maximum enables them all.
    for (GLint i = 0; i < supported; ++i) {
        if (static_cast<uint32_t>(i) < count) glEnable(GL_CLIP_DISTANCE0 + static_cast<GLenum>(i));
        else glDisable(GL_CLIP_DISTANCE0 + static_cast<GLenum>(i));
    }
}

void Renderer::SetBlendMode(BlendMode mode) {
    std::lock_guard<RendererMutex> lock(Mutex());
    if (mode == BlendMode::Opaque) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    // Alpha scales the source by its alpha; any other blending mode adds the source unscaled, the
    // form used for premultiplied colours.
    glBlendFunc(mode == BlendMode::Alpha ? GL_SRC_ALPHA : GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void Renderer::SetDepthTest(bool test, bool write) {
    std::lock_guard<RendererMutex> lock(Mutex());
    if (test) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    // The depth mask is set independently of the test, so writes can stay on while testing is off.
    glDepthMask(write ? GL_TRUE : GL_FALSE);
}

bool Renderer::SetShader(uint32_t id) {
    std::lock_guard<RendererMutex> lock(Mutex());
    if (!impl_->FindShader(id)) return false;
    // Only recorded; the program is made current and its bindings applied at the next draw.
    impl_->currentShader = id;
    return true;
}

bool Renderer::SetVertexBuffer(uint32_t buffer, uint32_t layout) {
    std::lock_guard<RendererMutex> lock(Mutex());
    // Passing kInvalidId clears both buffer and layout, whatever layout is given, so later draws
    // use the empty vertex array.
    if (buffer == kInvalidId) {
        impl_->currentVertexBuffer = impl_->currentLayout = kInvalidId;
        return true;
    }
    // The buffer must be a vertex buffer and the layout must exist; on failure the previous
    // selection is kept.
    if (!impl_->FindBuffer(buffer, BufferKind::Vertex) || !impl_->layouts.count(layout)) return false;
    impl_->currentVertexBuffer = buffer;
    impl_->currentLayout = layout;
    return true;
}

bool Renderer::SetIndexBuffer(uint32_t buffer) {
    std::lock_guard<RendererMutex> lock(Mutex());
    // kInvalidId is accepted and unselects the index buffer, which DrawIndexed then refuses.
    if (buffer != kInvalidId && !impl_->FindBuffer(buffer, BufferKind::Index)) return false;
    impl_->currentIndexBuffer = buffer;
    return true;
}

bool Renderer::Draw(uint32_t vertexCount, uint32_t firstVertex, uint32_t instances, Topology topology) {
    std::lock_guard<RendererMutex> lock(Mutex());
    Impl& s = *impl_;
    GlShader* shader = s.FindShader(s.currentShader);
    // Draw fails without a current shader but, unlike DrawIndexed, works without a vertex buffer.
    if (!shader) return false;
    s.ApplyShaderBindings(*shader);
    GlBuffer* vertices = s.FindBuffer(s.currentVertexBuffer, BufferKind::Vertex);
    // Without a vertex buffer the empty vertex array is bound and the shader must build its
    // vertices from gl_VertexID and gl_InstanceID.
    GLuint vao = s.emptyVertexArray;
    if (vertices) {
        vao = s.VertexArrayFor(s.currentShader, s.currentLayout);
        // The buffer is attached to the cached vertex array on every draw, since the same array
        // serves any buffer used with this shader and layout.
        glVertexArrayVertexBuffer(vao, kVertexBinding, vertices->name, 0,
                                  static_cast<GLsizei>(s.layouts.at(s.currentLayout).stride));
    }
    glBindVertexArray(vao);
    // vertexCount and firstVertex are not checked against the buffer size here.
    glDrawArraysInstanced(ToGl(topology), static_cast<GLint>(firstVertex), static_cast<GLsizei>(vertexCount),
                          static_cast<GLsizei>(instances));
    return CheckGl("glDrawArraysInstanced");
}

bool Renderer::DrawIndexed(uint32_t indexCount, uint32_t firstIndex, uint32_t instances, Topology topology) {
    std::lock_guard<RendererMutex> lock(Mutex());
    Impl& s = *impl_;
    GlShader* shader = s.FindShader(s.currentShader);
    GlBuffer* vertices = s.FindBuffer(s.currentVertexBuffer, BufferKind::Vertex);
    GlBuffer* indices = s.FindBuffer(s.currentIndexBuffer, BufferKind::Index);
    // All three of shader, vertex buffer and index buffer must be selected.
    if (!shader || !vertices || !indices) return false;
    // Summed in size_t so a large firstIndex cannot wrap: a 600-byte buffer of 2-byte indices
    // holds 300, so firstIndex 250 with indexCount 60 (310) is refused.
    if (size_t{firstIndex} + indexCount > indices->bytes / indices->bytesPerIndex) return false;
    s.ApplyShaderBindings(*shader);
    GLuint vao = s.VertexArrayFor(s.currentShader, s.currentLayout);
    glVertexArrayVertexBuffer(vao, kVertexBinding, vertices->name, 0,
                              static_cast<GLsizei>(s.layouts.at(s.currentLayout).stride));
    // The element buffer is stored in the vertex array, so it is set again on each draw in case
    // another index buffer was used with the same pair.
    glVertexArrayElementBuffer(vao, indices->name);
    glBindVertexArray(vao);
    // GL takes the start of the indices as a byte offset into the bound element buffer, passed in
    // place of a pointer.
    const auto offset = static_cast<uintptr_t>(firstIndex) * indices->bytesPerIndex;
    glDrawElementsInstanced(ToGl(topology), static_cast<GLsizei>(indexCount), indices->indexType,
                            reinterpret_cast<const void*>(offset), static_cast<GLsizei>(instances));
    return CheckGl("glDrawElementsInstanced");
}

}  // namespace qarnix::framework
