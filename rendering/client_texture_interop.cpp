// OpenGL client textures into runtime textures: EGL image and GPU copy, or a copy through memory.
#include "rendering/client_texture_interop.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cmath>
#include <mutex>

#include "framework/renderer.h"
#include "rendering/foreign_gl_context.h"
#include "rendering/rendering_error.h"
#include "rendering/shared_fences.h"
#include "core/log.h"

namespace qarnix {

namespace {

constexpr const char* kMsgNoRenderer = "Renderer not initialized.";
constexpr const char* kMsgInvalidParameter = "Invalid parameter passed in.";
// The name of the failing call, then the GL error code in hexadecimal.
constexpr const char* kMsgGlError = "%s [GLERROR=%X]";
constexpr const char* kMsgD3D11 =
    "Direct3D 11 client textures do not exist on this platform; submit OpenGL textures (API type 1).";
constexpr const char* kMsgD3D12 =
    "Direct3D 12 client textures do not exist on this platform; submit OpenGL textures (API type 1).";
constexpr const char* kMsgNoContext = "No OpenGL context is current on the submitting thread.";
constexpr const char* kMsgNotATexture = "GL client texture %u is not a 2D texture of the current context.";
// Logged at Info level, and only once per interop, since the memory path still delivers the frame.
constexpr const char* kMsgImage = "Could not share the GL client texture (EGL error 0x%X); copying through memory.";
constexpr const char* kMsgImport = "GL shared destination texture is invalid!";
constexpr const char* kMsgFramebuffer = "Could not create GL Framebuffer";
constexpr const char* kMsgReadIncomplete = "GL Read Framebuffer Incomplete";
constexpr const char* kMsgDrawIncomplete = "GL Draw Framebuffer Incomplete";
constexpr const char* kMsgTooLarge = "Copied size %ix%i exceeds the runtime texture %ux%u.";
constexpr const char* kMsgFenceWait = "GL failed to wait using shared fence!";
constexpr const char* kMsgFenceSignal = "GL failed to signal using shared fence!";

// Returns true only when no GL error is pending; otherwise logs the first one under the given call
// name and drains the rest of the queue, so a later check does not report errors left over from
// this one.
bool CheckGlCall(const char* call) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return true;
    SdkLog(kInteropCategory, LogLevel_Error, kMsgGlError, call, error);
    while (glGetError() != GL_NO_ERROR) {
    }
    return false;
}

// Texel-exact copies keep the application's encoding; other formats go through a converting blit.
bool IsRgba8(GLint internalFormat) { return internalFormat == GL_RGBA8 || internalFormat == GL_SRGB8_ALPHA8; }

// Every edge must be finite and within [0, 1], which also rejects NaN, and each minimum must lie
// strictly below its maximum; for example, uMin = uMax = 0.5 is refused.
bool ValidBounds(const TextureBounds& b) {
    const auto inUnit = [](float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; };
    return inUnit(b.uMin) && inUnit(b.vMin) && inUnit(b.uMax) && inUnit(b.vMax) && b.uMin < b.uMax &&
           b.vMin < b.vMax;
}

// Texel rectangle of the bounds in a width × height texture.
void ToTexels(const TextureBounds& b, int32_t width, int32_t height, int32_t* x, int32_t* y, int32_t* w,
              int32_t* h) {
    // Each edge is rounded to the nearest texel. With width 1000 and u from 0.25 to 0.75, x = 250
    // and w = 500; with width 3 and u from 0.1 to 0.15, both edges round to 0, so w = 0 and the
    // copy later fails as an invalid parameter.
    const auto edge = [](float t, int32_t extent) { return static_cast<int32_t>(std::lround(t * float(extent))); };
    *x = edge(b.uMin, width);
    *y = edge(b.vMin, height);
    *w = edge(b.uMax, width) - *x;
    *h = edge(b.vMax, height) - *y;
}

// Size of level 0 of a texture of the calling thread's current context.
bool CurrentContextTextureSize(GLuint name, GLint* width, GLint* height, GLint* format) {
    // Name 0 is never a texture, and glIsTexture only knows names of the current context.
    if (name == 0 || !glIsTexture(name)) return false;
    // Direct state access queries by name (GL 4.5, reported by epoxy as 45, or the ARB extension)
    // and leaves every binding untouched.
    if (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_direct_state_access")) {
        glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_WIDTH, width);
        glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_HEIGHT, height);
        glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_INTERNAL_FORMAT, format);
    } else {
        // Without direct state access, the texture is bound to the 2D target just for the queries,
        // and the application's previous binding is restored afterwards.
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, height);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, format);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    }
    // A texture of another target makes the bind or the queries raise a GL error, and a zero size
    // means level 0 has no image; either case counts as unreadable.
    return glGetError() == GL_NO_ERROR && *width > 0 && *height > 0;
}

}  // namespace

ClientTextureInterop::ClientTextureInterop(framework::Renderer* renderer, SharedFences* fences)
    : renderer_(renderer), fences_(fences) {}

// Deleting the framebuffers takes the renderer mutex, so destroying the interop must not happen
// while that mutex is held.
ClientTextureInterop::~ClientTextureInterop() { ReleaseResources(); }

void ClientTextureInterop::ReleaseResources() {
    // With no framebuffer ever made, there is nothing to delete, and the mutex is not taken.
    if (renderer_ == nullptr || (readFramebuffer_ == 0 && drawFramebuffer_ == 0)) return;
    std::lock_guard<framework::RendererMutex> lock(renderer_->Mutex());
    const GLuint names[] = {readFramebuffer_, drawFramebuffer_};
    // glDeleteFramebuffers ignores zero names, so deleting both names is harmless when only one
    // exists.
    glDeleteFramebuffers(2, names);
    readFramebuffer_ = drawFramebuffer_ = 0;
    staging_.clear();
    staging_.shrink_to_fit();
}

// Checks run in order: a null client, the two Direct3D types with their own message, any other
// non-OpenGL type without a message, no current context, then the texture itself. The width and
// height are written only on success.
uint32_t ClientTextureInterop::ClientTextureSize(const ClientTexture* client, uint32_t* width, uint32_t* height) {
    if (client == nullptr) {
        SdkLog(kInteropCategory, LogLevel_Error, "%s", kMsgInvalidParameter);
        return VRRenderingError_InvalidParameter;
    }
    if (client->apiType == ClientTextureApi_D3D11 || client->apiType == ClientTextureApi_D3D12) {
        SdkLog(kInteropCategory, LogLevel_Error, "%s",
               client->apiType == ClientTextureApi_D3D11 ? kMsgD3D11 : kMsgD3D12);
        return VRRenderingError_InvalidParameter;
    }
    if (client->apiType != ClientTextureApi_OpenGL) return VRRenderingError_InvalidParameter;
    if (!AnyGlContextCurrent()) {
        SdkLog(kInteropCategory, LogLevel_Error, "%s", kMsgNoContext);
        return VRRenderingError_InvalidParameter;
    }
    GLint w = 0, h = 0, format = 0;
    const auto name = static_cast<GLuint>(client->handle);
    // A handle wider than 32 bits cannot be a GL name; this is checked before the truncated name
    // is used. The logged name is the truncated one.
    if (client->handle > UINT32_MAX || !CurrentContextTextureSize(name, &w, &h, &format)) {
        SdkLog(kInteropCategory, LogLevel_Error, kMsgNotATexture, name);
        return VRRenderingError_InvalidParameter;
    }
    *width = static_cast<uint32_t>(w);
    *height = static_cast<uint32_t>(h);
    return VRRenderingError_None;
}

// Steps run in this order: the renderer, the arguments, the client texture's size (which also
// checks for a current context), the fence wait before any read, one of the two copy paths, the
// reported size, and the fence signal.
uint32_t ClientTextureInterop::CopyClientTexture(uint32_t destination, uint32_t destinationWidth,
                                                 uint32_t destinationHeight, const ClientTexture* client,
                                                 const TextureBounds* bounds, int32_t* copiedWidth,
                                                 int32_t* copiedHeight, uint32_t flags, uint32_t fenceId,
                                                 bool lastTexture) {
    (void)flags;  // copies keep the texels as they are; the colour space travels with the frame
    if (renderer_ == nullptr) {
        SdkLog(kInteropCategory, LogLevel_Error, "%s", kMsgNoRenderer);
        return VRRenderingError_NotInitialized;
    }
    // A default TextureBounds stands in for the whole texture when bounds is null.
    const TextureBounds whole;
    const TextureBounds& region = bounds != nullptr ? *bounds : whole;
    if (destination == framework::kInvalidId || client == nullptr || !ValidBounds(region)) {
        SdkLog(kInteropCategory, LogLevel_Error, "%s", kMsgInvalidParameter);
        return VRRenderingError_InvalidParameter;
    }
    uint32_t clientWidth = 0, clientHeight = 0;
    if (const uint32_t result = ClientTextureSize(client, &clientWidth, &clientHeight); result != 0) return result;
    // A nonzero fenceId with no fences object fails here, so every later use of fences_ with a
    // nonzero fenceId can rely on it being non-null.
    if (fenceId != 0 && (fences_ == nullptr || !fences_->WaitForClient(fenceId))) {
        SdkLog(kInteropCategory, LogLevel_Error, "%s", kMsgFenceWait);
        return VRRenderingError_Failed;
    }
    Region copied{};
    const auto name = static_cast<uint32_t>(client->handle);
    // The image path needs the client's current context to be EGL on the renderer's display; a GLX
    // context or another display goes through memory.
    const bool sameDisplay =
        eglGetCurrentContext() != EGL_NO_CONTEXT && eglGetCurrentDisplay() == renderer_->NativeDisplay();
    const uint32_t result = sameDisplay && !memoryCopyAlways_
                                ? CopyThroughImage(destination, destinationWidth, destinationHeight, name, region, &copied)
                                : CopyThroughMemory(destination, destinationWidth, destinationHeight, name, region, &copied);
    if (result != VRRenderingError_None) return result;
    if (copiedWidth != nullptr) *copiedWidth = copied.width;
    if (copiedHeight != nullptr) *copiedHeight = copied.height;
    // The fence is raised only after the frame's last texture, so the client sees one signal per
    // frame and not one per texture.
    if (lastTexture && fenceId != 0 && !fences_->SignalCopied(fenceId)) {
        SdkLog(kInteropCategory, LogLevel_Error, "%s", kMsgFenceSignal);
        return VRRenderingError_Failed;
    }
    return VRRenderingError_None;
}

// The image is created on the client's context, the runtime's context imports it into a temporary
// texture under the renderer mutex, and the image and sync are destroyed after the copy commands
// are issued.
uint32_t ClientTextureInterop::CopyThroughImage(uint32_t destination, uint32_t destinationWidth,
                                                uint32_t destinationHeight, uint32_t textureName,
                                                const TextureBounds& bounds, Region* copied) {
    // On the client's context: share the texture and mark the end of the client's work on it.
    EGLDisplay display = eglGetCurrentDisplay();
    const EGLAttrib imageAttributes[] = {EGL_GL_TEXTURE_LEVEL, 0, EGL_NONE};
    // The client's texture name is passed as the EGL client buffer.
    EGLImage image = eglCreateImage(display, eglGetCurrentContext(), EGL_GL_TEXTURE_2D,
                                    reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(textureName)),
                                    imageAttributes);
    // The fallback re-reads the size on the client's context, so the memory path works the same as
    // when it is chosen directly.
    if (image == EGL_NO_IMAGE) {
        // Some textures cannot be shared (an incomplete or multisampled one): copy through memory.
        const EGLint error = eglGetError();
        if (!imageFallbackReported_) SdkLog(kInteropCategory, LogLevel_Info, kMsgImage, error);
        imageFallbackReported_ = true;
        return CopyThroughMemory(destination, destinationWidth, destinationHeight, textureName, bounds, copied);
    }
    // The fence sync sits in the client's command stream after its rendering, and the flush lets
    // the runtime's context wait for it on the GPU.
    EGLSync clientDone = eglCreateSync(display, EGL_SYNC_FENCE, nullptr);
    glFlush();  // the runtime's context waits for this sync point, so it must reach the GPU

    uint32_t result = VRRenderingError_None;
    {
        std::lock_guard<framework::RendererMutex> lock(renderer_->Mutex());
        // eglWaitSync makes the runtime's GPU work wait for the client's commands without blocking
        // this thread on the CPU.
        if (clientDone != EGL_NO_SYNC) eglWaitSync(display, clientDone, 0);
        GLuint source = 0;
        // This texture takes the image's storage and is deleted at the end of the block on every
        // branch.
        glCreateTextures(GL_TEXTURE_2D, 1, &source);
        glEGLImageTargetTextureStorageEXT(source, image, nullptr);
        GLint width = 0, height = 0, format = 0;
        glGetTextureLevelParameteriv(source, 0, GL_TEXTURE_WIDTH, &width);
        glGetTextureLevelParameteriv(source, 0, GL_TEXTURE_HEIGHT, &height);
        glGetTextureLevelParameteriv(source, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        if (!CheckGlCall("glEGLImageTargetTextureStorageEXT") || width <= 0 || height <= 0) {
            SdkLog(kInteropCategory, LogLevel_Error, "%s", kMsgImport);
            result = VRRenderingError_Failed;
        } else {
            // The rectangle is measured against the imported image's own size.
            ToTexels(bounds, width, height, &copied->x, &copied->y, &copied->width, &copied->height);
            const auto target = static_cast<GLuint>(renderer_->NativeTexture(destination));
            if (copied->width > int32_t(destinationWidth) || copied->height > int32_t(destinationHeight)) {
                SdkLog(kInteropCategory, LogLevel_Error, kMsgTooLarge, copied->width, copied->height, destinationWidth,
                       destinationHeight);
                result = VRRenderingError_TextureTooLarge;
            } else if (target == 0 || copied->width <= 0 || copied->height <= 0) {
                SdkLog(kInteropCategory, LogLevel_Error, "%s", kMsgInvalidParameter);
                result = VRRenderingError_InvalidParameter;
            } else if (IsRgba8(format)) {
                glCopyImageSubData(source, GL_TEXTURE_2D, 0, copied->x, copied->y, 0, target, GL_TEXTURE_2D, 0, 0, 0, 0,
                                   copied->width, copied->height, 1);
                if (!CheckGlCall("glCopyImageSubData")) result = VRRenderingError_Failed;
            } else if (!BlitRegion(source, target, *copied)) {
                result = VRRenderingError_Failed;
            }
        }
        glDeleteTextures(1, &source);
    }
    if (clientDone != EGL_NO_SYNC) eglDestroySync(display, clientDone);
    eglDestroyImage(display, image);
    return result;
}

// The texels are read on the client's context into staging_, then uploaded under the renderer
// mutex. The destination size is checked before any memory is allocated.
uint32_t ClientTextureInterop::CopyThroughMemory(uint32_t destination, uint32_t destinationWidth,
                                                 uint32_t destinationHeight, uint32_t textureName,
                                                 const TextureBounds& bounds, Region* copied) {
    GLint width = 0, height = 0, format = 0;
    if (!CurrentContextTextureSize(textureName, &width, &height, &format)) {
        SdkLog(kInteropCategory, LogLevel_Error, kMsgNotATexture, textureName);
        return VRRenderingError_InvalidParameter;
    }
    ToTexels(bounds, width, height, &copied->x, &copied->y, &copied->width, &copied->height);
    if (copied->width > int32_t(destinationWidth) || copied->height > int32_t(destinationHeight)) {
        SdkLog(kInteropCategory, LogLevel_Error, kMsgTooLarge, copied->width, copied->height, destinationWidth,
               destinationHeight);
        return VRRenderingError_TextureTooLarge;
    }
    if (copied->width <= 0 || copied->height <= 0) {
        SdkLog(kInteropCategory, LogLevel_Error, "%s", kMsgInvalidParameter);
        return VRRenderingError_InvalidParameter;
    }
    // On the client's context: the region's texels, as 8-bit RGBA.
    const size_t bytes = size_t(copied->width) * size_t(copied->height) * 4;
    // For example, a 500 × 400 region needs 800,000 bytes. The buffer is kept between copies and
    // only grows or shrinks to the size needed.
    staging_.resize(bytes);
    // Rows must be tightly packed to match the byte count. The setting stays changed on the
    // client's context.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The read converts the texels to 8-bit RGBA whatever the source format is, and the byte count
    // bounds the write into staging_.
    glGetTextureSubImage(textureName, 0, copied->x, copied->y, 0, copied->width, copied->height, 1, GL_RGBA,
                         GL_UNSIGNED_BYTE, static_cast<GLsizei>(bytes), staging_.data());
    if (!CheckGlCall("glGetTextureSubImage")) return VRRenderingError_Failed;

    // A GLX context cannot stay current while the runtime's EGL context is made current.
    ForeignGlContextAside aside;
    // Upload runs while the foreign context is set aside, and it takes the renderer mutex itself.
    return Upload(destination, *copied);
}

// The region is written at the destination's origin, from staging_ as the memory path filled it.
uint32_t ClientTextureInterop::Upload(uint32_t destination, const Region& copied) {
    std::lock_guard<framework::RendererMutex> lock(renderer_->Mutex());
    const auto target = static_cast<GLuint>(renderer_->NativeTexture(destination));
    if (target == 0) {
        SdkLog(kInteropCategory, LogLevel_Error, "%s", kMsgInvalidParameter);
        return VRRenderingError_InvalidParameter;
    }
    // Alignment 1 and row length 0 read the tightly packed rows that the pack settings produced.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTextureSubImage2D(target, 0, 0, 0, copied.width, copied.height, GL_RGBA, GL_UNSIGNED_BYTE, staging_.data());
    return CheckGlCall("glTextureSubImage2D") ? VRRenderingError_None : VRRenderingError_Failed;
}

// Both framebuffers are made on first use and kept until ReleaseResources. Either both names exist
// or neither, because a partial creation is deleted again.
bool ClientTextureInterop::EnsureFramebuffers() {
    if (readFramebuffer_ != 0 && drawFramebuffer_ != 0) return true;
    GLuint names[2] = {};
    glCreateFramebuffers(2, names);
    if (!CheckGlCall("glCreateFramebuffers") || names[0] == 0 || names[1] == 0) {
        SdkLog(kInteropCategory, LogLevel_Error, "%s", kMsgFramebuffer);
        glDeleteFramebuffers(2, names);
        return false;
    }
    readFramebuffer_ = names[0];
    drawFramebuffer_ = names[1];
    return true;
}

// The region of source is copied to the destination's origin, at the same size, so GL_NEAREST
// never filters. Both attachments are cleared after the blit.
bool ClientTextureInterop::BlitRegion(uint32_t source, uint32_t destination, const Region& region) {
    if (!EnsureFramebuffers()) return false;
    glNamedFramebufferTexture(readFramebuffer_, GL_COLOR_ATTACHMENT0, source, 0);
    glNamedFramebufferTexture(drawFramebuffer_, GL_COLOR_ATTACHMENT0, destination, 0);
    if (glCheckNamedFramebufferStatus(readFramebuffer_, GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        SdkLog(kInteropCategory, LogLevel_Error, "%s", kMsgReadIncomplete);
        return false;
    }
    if (glCheckNamedFramebufferStatus(drawFramebuffer_, GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        SdkLog(kInteropCategory, LogLevel_Error, "%s", kMsgDrawIncomplete);
        return false;
    }
    // A blit obeys the scissor test and converts sRGB; neither may change the copied texels.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    const GLboolean srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glBlitNamedFramebuffer(readFramebuffer_, drawFramebuffer_, region.x, region.y, region.x + region.width,
                           region.y + region.height, 0, 0, region.width, region.height, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
    const bool blitted = CheckGlCall("glBlitFramebuffer");
    if (scissor) glEnable(GL_SCISSOR_TEST);
    if (srgb) glEnable(GL_FRAMEBUFFER_SRGB);
    // Detaching keeps the kept framebuffers from referencing the temporary source texture after it
    // is deleted.
    glNamedFramebufferTexture(readFramebuffer_, GL_COLOR_ATTACHMENT0, 0, 0);
    glNamedFramebufferTexture(drawFramebuffer_, GL_COLOR_ATTACHMENT0, 0, 0);
    return blitted;
}

}  // namespace qarnix
