// Textures, render targets (a texture with a framebuffer), samplers and pixel read-back.
#include <cstring>
#include <vector>

#include "framework/gl_renderer_impl.h"
#include "framework/report.h"

namespace qarnix::framework {
namespace {

struct FormatInfo {
    GLenum internalFormat;
    GLenum uploadFormat;
    GLenum uploadType;
    uint32_t bytesPerPixel;
};

// Returns false for any format not listed, which Allocate treats as invalid.
bool LookUpFormat(TextureFormat format, FormatInfo* info) {
    switch (format) {
    case TextureFormat::RGBA8: *info = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4}; return true;
    case TextureFormat::RGBA8_sRGB: *info = {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4}; return true;
    case TextureFormat::RGBA16F: *info = {GL_RGBA16F, GL_RGBA, GL_FLOAT, 16}; return true;
    case TextureFormat::RGBA32F: *info = {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16}; return true;
    case TextureFormat::R8: *info = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1}; return true;
    }
    return false;
}

void DeleteTextureObjects(GlTexture& texture) {
    // GL ignores name 0 in these deletes, so the same call serves textures with no framebuffer or
    // depth buffer; the names are zeroed afterwards.
    glDeleteFramebuffers(1, &texture.framebuffer);
    glDeleteRenderbuffers(1, &texture.depthBuffer);
    glDeleteTextures(1, &texture.name);
    texture.framebuffer = texture.depthBuffer = texture.name = 0;
}

bool Upload(const GlTexture& texture, const void* pixels, uint32_t rowBytes) {
    FormatInfo info{};
    LookUpFormat(texture.desc.format, &info);
    const uint32_t packed = texture.desc.width * info.bytesPerPixel;
    // A zero row pitch means tightly packed rows: width 100 in RGBA8 gives 400 bytes.
    if (rowBytes == 0) rowBytes = packed;
    // The pitch must cover a row and hold whole pixels, since GL takes it as a pixel count: 512
    // bytes per RGBA8 row gives a row length of 128.
    if (rowBytes < packed || rowBytes % info.bytesPerPixel != 0) return false;
    // Alignment 1 lets any whole-pixel pitch be described by the row length alone.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowBytes / info.bytesPerPixel));
    glTextureSubImage2D(texture.name, 0, 0, 0, static_cast<GLsizei>(texture.desc.width),
                        static_cast<GLsizei>(texture.desc.height), info.uploadFormat, info.uploadType, pixels);
    // The row length is reset so later uploads are not read with this pitch.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Lower mip levels are rebuilt from the new level 0 on every upload.
    if (texture.desc.mipLevels > 1) glGenerateTextureMipmap(texture.name);
    return CheckGl("glTextureSubImage2D");
}

// Makes the GL objects of a texture from its description.
bool Allocate(GlTexture& texture) {
    FormatInfo info{};
    const TextureDesc& desc = texture.desc;
    if (!LookUpFormat(desc.format, &info) || desc.width == 0 || desc.height == 0 || desc.mipLevels == 0)
        return false;
    // Storage is immutable, so a new size needs new objects (see ResizeTexture).
    glCreateTextures(GL_TEXTURE_2D, 1, &texture.name);
    glTextureStorage2D(texture.name, static_cast<GLsizei>(desc.mipLevels), info.internalFormat,
                       static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height));
    // Mipmapped filtering is used only when there are levels to sample.
    glTextureParameteri(texture.name, GL_TEXTURE_MIN_FILTER, desc.mipLevels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTextureParameteri(texture.name, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(texture.name, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (!CheckGl("glTextureStorage2D")) {
        DeleteTextureObjects(texture);
        return false;
    }
    // Plain textures end here; a render target also gets a framebuffer with the texture as its
    // colour attachment.
    if (!desc.renderTarget) return true;
    glCreateFramebuffers(1, &texture.framebuffer);
    glNamedFramebufferTexture(texture.framebuffer, GL_COLOR_ATTACHMENT0, texture.name, 0);
    if (desc.depth) {
        glCreateRenderbuffers(1, &texture.depthBuffer);
        // The optional depth buffer is a renderbuffer of the same size.
        glNamedRenderbufferStorage(texture.depthBuffer, GL_DEPTH_COMPONENT24, static_cast<GLsizei>(desc.width),
                                   static_cast<GLsizei>(desc.height));
        glNamedFramebufferRenderbuffer(texture.framebuffer, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, texture.depthBuffer);
    }
    // An incomplete framebuffer or any GL error deletes everything made so far, leaving the
    // texture unusable and the call failed.
    if (glCheckNamedFramebufferStatus(texture.framebuffer, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE ||
        !CheckGl("glNamedFramebufferTexture")) {
        ReportError("Render target %ux%u is incomplete.", desc.width, desc.height);
        DeleteTextureObjects(texture);
        return false;
    }
    return true;
}

}  // namespace

GlTexture* Renderer::Impl::FindTexture(uint32_t id) {
    auto it = textures.find(id);
    return it != textures.end() ? &it->second : nullptr;
}

uint32_t Renderer::CreateTexture(const TextureDesc& desc, const void* pixels, uint32_t rowBytes) {
    std::lock_guard<RendererMutex> lock(Mutex());
    GlTexture texture;
    texture.desc = desc;
    // Allocate checks the format and size, so a bad description fails before any id is spent.
    if (!Allocate(texture)) return kInvalidId;
    if (pixels && !Upload(texture, pixels, rowBytes)) {
        // A rejected upload frees the objects already made so no partial texture stays behind.
        DeleteTextureObjects(texture);
        return kInvalidId;
    }
    const uint32_t id = impl_->NewId();
    // GlTexture is copied by value into the map, which now holds its GL names.
    impl_->textures[id] = texture;
    return id;
}

bool Renderer::UpdateTexture(uint32_t id, const void* pixels, uint32_t rowBytes) {
    std::lock_guard<RendererMutex> lock(Mutex());
    GlTexture* texture = impl_->FindTexture(id);
    // The whole level 0 is replaced; partial updates are not offered.
    return texture && pixels && Upload(*texture, pixels, rowBytes);
}

bool Renderer::ResizeTexture(uint32_t id, uint32_t width, uint32_t height) {
    std::lock_guard<RendererMutex> lock(Mutex());
    GlTexture* texture = impl_->FindTexture(id);
    if (!texture || width == 0 || height == 0) return false;
    // The same size keeps the existing objects and their contents.
    if (texture->desc.width == width && texture->desc.height == height) return true;
    GlTexture resized;
    resized.desc = texture->desc;
    resized.desc.width = width;
    resized.desc.height = height;
    // The new objects are made before the old ones are deleted, so a failed resize leaves the
    // texture as it was.
    if (!Allocate(resized)) return false;
    DeleteTextureObjects(*texture);
    *texture = resized;
    return true;
}

bool Renderer::GetTextureSize(uint32_t id, uint32_t* width, uint32_t* height) {
    std::lock_guard<RendererMutex> lock(Mutex());
    GlTexture* texture = impl_->FindTexture(id);
    if (!texture) return false;
    if (width) *width = texture->desc.width;
    if (height) *height = texture->desc.height;
    return true;
}

void Renderer::RemoveTexture(uint32_t id) {
    std::lock_guard<RendererMutex> lock(Mutex());
    GlTexture* texture = impl_->FindTexture(id);
    if (!texture) return;
    DeleteTextureObjects(*texture);
    impl_->textures.erase(id);
    // Shaders that sampled the removed texture are unbound from it so a later texture cannot be
    // drawn in its place by accident.
    for (auto& [shaderId, shader] : impl_->shaders)
        for (uint32_t& bound : shader.unitTextures)
            if (bound == id) bound = kInvalidId;
}

uint64_t Renderer::NativeTexture(uint32_t id) {
    std::lock_guard<RendererMutex> lock(Mutex());
    GlTexture* texture = impl_->FindTexture(id);
    // Unknown ids give 0, which no GL texture uses.
    return texture ? texture->name : 0;
}

bool Renderer::ReadTexture(uint32_t id, void* out, size_t bytes, RowOrder order) {
    std::lock_guard<RendererMutex> lock(Mutex());
    GlTexture* texture = impl_->FindTexture(id);
    if (!texture || !out) return false;
    // The read-back is always 8-bit RGBA, 4 bytes per pixel, whatever format the texture has.
    const size_t rowBytes = size_t{texture->desc.width} * 4;
    const size_t total = rowBytes * texture->desc.height;
    if (bytes < total) return false;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL returns rows from the bottom up, which is the order kept unless TopDown is asked for.
    glGetTextureImage(texture->name, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(total), out);
    if (!CheckGl("glGetTextureImage")) return false;
    if (order == RowOrder::TopDown) {
        auto* rows = static_cast<unsigned char*>(out);
        std::vector<unsigned char> swap(rowBytes);
        // Flips rows in place from both ends: with height 5, rows 0 and 4 swap, then 1 and 3, and
        // row 2 stays.
        for (uint32_t top = 0, bottom = texture->desc.height - 1; top < bottom; ++top, --bottom) {
            std::memcpy(swap.data(), rows + top * rowBytes, rowBytes);
            std::memcpy(rows + top * rowBytes, rows + bottom * rowBytes, rowBytes);
            std::memcpy(rows + bottom * rowBytes, swap.data(), rowBytes);
        }
    }
    return true;
}

bool Renderer::CopyTexture(uint32_t sourceId, uint32_t destinationId, const TextureRegion* region,
                           uint32_t destinationX, uint32_t destinationY) {
    std::lock_guard<RendererMutex> lock(Mutex());
    GlTexture* source = impl_->FindTexture(sourceId);
    GlTexture* destination = impl_->FindTexture(destinationId);
    if (!source || !destination) return false;
    FormatInfo from{}, to{};
    LookUpFormat(source->desc.format, &from);
    LookUpFormat(destination->desc.format, &to);
    // Raw image copies need the same bytes per pixel on both sides; the formats themselves may
    // differ.
    if (from.bytesPerPixel != to.bytesPerPixel) return false;
    // Without a region the whole source is copied.
    const TextureRegion whole{0, 0, source->desc.width, source->desc.height};
    const TextureRegion& r = region ? *region : whole;
    // Sums are done in 64 bits so a huge start and extent cannot wrap past the limit.
    const auto fits = [](uint64_t start, uint64_t extent, uint64_t limit) { return start + extent <= limit; };
    if (r.width == 0 || r.height == 0 || !fits(r.x, r.width, source->desc.width) ||
        !fits(r.y, r.height, source->desc.height) || !fits(destinationX, r.width, destination->desc.width) ||
        !fits(destinationY, r.height, destination->desc.height))
        return false;
    // Copies directly between images on the GPU, level 0 only, with no conversion or filtering.
    glCopyImageSubData(source->name, GL_TEXTURE_2D, 0, static_cast<GLint>(r.x), static_cast<GLint>(r.y), 0,
                       destination->name, GL_TEXTURE_2D, 0, static_cast<GLint>(destinationX),
                       static_cast<GLint>(destinationY), 0, static_cast<GLsizei>(r.width),
                       static_cast<GLsizei>(r.height), 1);
    return CheckGl("glCopyImageSubData");
}

uint32_t Renderer::CreateSampler(const SamplerDesc& desc) {
    std::lock_guard<RendererMutex> lock(Mutex());
    GLuint sampler = 0;
    glCreateSamplers(1, &sampler);
    const GLint filter = desc.filter == Filter::Nearest ? GL_NEAREST : GL_LINEAR;
    // Minification always uses mipmaps; a texture with one level then samples only that level.
    const GLint minFilter = desc.filter == Filter::Nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
    const GLint wrap = desc.address == AddressMode::Wrap     ? GL_REPEAT
                       : desc.address == AddressMode::Border ? GL_CLAMP_TO_BORDER
                                                             : GL_CLAMP_TO_EDGE;
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap);
    // The border colour is set for every sampler but only shows with the Border mode.
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, desc.border);
    // Any GL error while setting the parameters deletes the sampler and fails the call.
    if (!CheckGl("glCreateSamplers")) {
        glDeleteSamplers(1, &sampler);
        return kInvalidId;
    }
    const uint32_t id = impl_->NewId();
    impl_->samplers[id] = sampler;
    return id;
}

void Renderer::RemoveSampler(uint32_t id) {
    std::lock_guard<RendererMutex> lock(Mutex());
    auto it = impl_->samplers.find(id);
    if (it == impl_->samplers.end()) return;
    glDeleteSamplers(1, &it->second);
    impl_->samplers.erase(it);
    // Shaders lose every reference to the removed sampler, both per unit and shared, so their
    // units fall back to the shared sampler or to none.
    for (auto& [shaderId, shader] : impl_->shaders) {
        for (uint32_t& bound : shader.unitSamplers)
            if (bound == id) bound = kInvalidId;
        if (shader.sharedSampler == id) shader.sharedSampler = kInvalidId;
    }
}

}  // namespace qarnix::framework
