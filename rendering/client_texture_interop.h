// Copies the application's textures into the runtime's own textures.
//
// OpenGL (the only client API on this platform): the application renders with its own
// context on its own thread. When that context is an EGL context on the runtime's display,
// the texture is shared as an EGL image and copied on the GPU (a texel-exact copy for 8-bit
// RGBA formats, a blit that converts any other colour format), ordered after the client's
// commands by an EGL sync the runtime's context waits on. Any other current context (an EGL
// context of another display, or a GLX context) falls back to reading the texels into memory on
// the client's context and uploading them. Images keep OpenGL's bottom-up row order.
#pragma once

#include <cstdint>
#include <vector>

#include "qarnix/rendering_types.h"

namespace qarnix {

namespace framework {
class Renderer;
}

class SharedFences;

class ClientTextureInterop {
public:
    // renderer may be null (every copy then fails with 6); fences may be null.
    ClientTextureInterop(framework::Renderer* renderer, SharedFences* fences);
    ~ClientTextureInterop();
    ClientTextureInterop(const ClientTextureInterop&) = delete;
    ClientTextureInterop& operator=(const ClientTextureInterop&) = delete;

    // Call on the submitting thread with its own context current and without the renderer
    // mutex: the steps on the runtime's context take that mutex themselves. bounds null = the
    // whole texture. fenceId 0 = none; with a fence the copy first waits for the value the client
    // signals, and after the last texture of the frame the runtime raises the fence past it.
    uint32_t CopyClientTexture(uint32_t destination, uint32_t destinationWidth, uint32_t destinationHeight,
                               const ClientTexture* client, const TextureBounds* bounds, int32_t* copiedWidth,
                               int32_t* copiedHeight, uint32_t flags, uint32_t fenceId, bool lastTexture);

    // The size of a client texture, read on the calling thread's current context; false
    // (with the interop's error) for a texture that cannot be read.
    uint32_t ClientTextureSize(const ClientTexture* client, uint32_t* width, uint32_t* height);

    // Drops the GL objects kept between copies; the next copy makes them again.
    void ReleaseResources();

    // Forces the copy through memory (for comparing both paths).
    void SetMemoryCopy(bool always) { memoryCopyAlways_ = always; }

private:
    struct Region {
        int32_t x, y, width, height;
    };
    uint32_t CopyThroughImage(uint32_t destination, uint32_t destinationWidth, uint32_t destinationHeight,
                              uint32_t textureName, const TextureBounds& bounds, Region* copied);
    uint32_t CopyThroughMemory(uint32_t destination, uint32_t destinationWidth, uint32_t destinationHeight,
                               uint32_t textureName, const TextureBounds& bounds, Region* copied);
    uint32_t Upload(uint32_t destination, const Region& copied);  // staging_ into the destination
    bool EnsureFramebuffers();
    bool BlitRegion(uint32_t source, uint32_t destination, const Region& region);

    framework::Renderer* renderer_;
    SharedFences* fences_;
    bool memoryCopyAlways_ = false;
    bool imageFallbackReported_ = false;  // once per interop, not every frame
    uint32_t readFramebuffer_ = 0;  // GL names, in the runtime's context
    uint32_t drawFramebuffer_ = 0;
    std::vector<uint8_t> staging_;
};

}  // namespace qarnix
