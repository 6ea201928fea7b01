// One frame as the compositor sees it: the render poses and the runtime textures that
// hold copies of the application's images.
#pragma once

#include <cstdint>

#include "qarnix/rendering_types.h"
#include "rendering/render_parameters.h"

namespace qarnix {

inline constexpr uint32_t kNoTexture = 0xFFFFFFFFu;
inline constexpr uint32_t kPanoramaImages = 2;  // left and right

struct FrameViewTexture {
    uint32_t textureId = kNoTexture;
    int32_t width = 0;  // of the last copy into it
    int32_t height = 0;
    bool empty = false;  // the frame's submission had no image for this view
};

struct PanoramaTexture {
    uint32_t textureId = kNoTexture;
    uint32_t width = 0;  // allocated size
    uint32_t height = 0;
};

struct FrameRecord {
    // Counts the frames published so far (0: none yet): a compositor that sees the same
    // number twice drew a frame the application did not replace.
    uint32_t frameNumber = 0;
    RenderPose poseA;
    RenderPose poseB;  // pose A again when the submission's pose B had no time stamp
    TextureBounds panoramaBounds[kPanoramaImages];
    FrameViewTexture views[kMaxViews];
    // Of the first client texture: the compositor samples with "FlipY" unless the image is an
    // OpenGL one in its own bottom-up order.
    uint32_t clientApiType = ClientTextureApi_OpenGL;
    uint32_t clientTopDown = 0;
    uint32_t colorSpace = 0;
    PanoramaTexture panorama[kPanoramaImages];
};

inline bool NeedsFlipY(const FrameRecord& frame) {
    return frame.clientApiType != ClientTextureApi_OpenGL || frame.clientTopDown != 0;
}

}  // namespace qarnix
