// An XrSwapchain of OpenGL textures the application renders into. Images go round in order:
// acquired, waited, released; the last released image is what a layer shows. Where both
// contexts can import memory objects, each image's memory is shared: the application's texture
// and a texture of the runtime's image context are one storage, so no copy goes through memory
// at the frame's end. Otherwise the textures are the application's alone and copied.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "openxr/handles.h"
#include "openxr/memory_object_texture.h"
#include "openxr/xr_platform.h"

namespace qarnix::openxr {

class Session;

// Colour formats offered, in the order of preference.
inline constexpr int64_t kSwapchainFormats[] = {GL_SRGB8_ALPHA8, GL_RGBA8};
inline constexpr uint32_t kSwapchainImages = 3;

class Swapchain : public HandleObject {
public:
    static constexpr HandleKind kHandleKind = HandleKind::Swapchain;

    Swapchain(Session& session, const XrSwapchainCreateInfo& info);
    ~Swapchain() override;

    Session& Owner() const { return session_; }
    // Creates the textures in the current (the application's) context; false on a GL error.
    bool CreateImages();
    // The images' memory is shared with the runtime's image context.
    bool Shared() const { return !runtimeImages_.empty(); }
    const std::vector<GLuint>& Images() const { return images_; }
    const XrSwapchainCreateInfo& Info() const { return info_; }
    bool IsSrgb() const { return info_.format == GL_SRGB8_ALPHA8; }

    XrResult Acquire(uint32_t* index);
    XrResult Wait();
    XrResult Release();
    // The texture last released, 0 when none was released yet.
    GLuint LastReleased() const { return lastReleased_ < 0 ? 0 : images_[lastReleased_]; }
    // Names each release uniquely across swapchains (0: none yet), so that a layer can tell
    // whether it shows the image it copied before.
    uint64_t ReleaseSerial() const { return releaseSerial_; }
    // The runtime's texture of the image last released (shared images only), 0 when none.
    GLuint LastReleasedInRuntime() const {
        return lastReleased_ < 0 || !Shared() ? 0 : runtimeImages_[size_t(lastReleased_)].texture;
    }

private:
    bool CreateSharedImages(uint32_t count);
    void DeleteSharedImages();

    Session& session_;
    XrSwapchainCreateInfo info_;
    std::vector<GLuint> images_;  // the application's names, in either case
    std::vector<MemoryObjectTexture> applicationImages_;  // shared images: both sides
    std::vector<MemoryObjectTexture> runtimeImages_;
    std::deque<uint32_t> acquired_;  // oldest first; the oldest is the one to wait on and release
    bool waited_ = false;            // the oldest acquired image has been waited on
    uint32_t next_ = 0;
    int32_t lastReleased_ = -1;
    uint64_t releaseSerial_ = 0;
    bool staticReleased_ = false;
};

bool IsOfferedFormat(int64_t format);

}  // namespace qarnix::openxr
