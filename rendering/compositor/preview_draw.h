// The preview pass (screen capture, mirror window): the current frame's front images as one
// picture or side by side, or the panorama through both eyes' front planes.
// Call with the renderer application's mutex held.
#pragma once

#include <cstdint>

#include "framework/renderer.h"
#include "rendering/compositor/distortion_constants.h"
#include "rendering/frame_record.h"
#include "rendering/shaders/distortion_programs.h"

namespace qarnix {

struct PreviewDraw {
    uint32_t target = framework::kInvalidId;
    const FrameRecord* frame = nullptr;
    uint32_t source = 0;  // a DrawView source selector
    bool panorama = false;
    bool stereoPanorama = false;
    DistortionPlaneConstants frontPlanes[2] = {};  // left, right
    float inverseView[16] = {};
    uint32_t overlays[2] = {framework::kInvalidId, framework::kInvalidId};  // front overlays, left and right
};

bool DrawPreviewPass(framework::Renderer& renderer, DistortionPrograms& programs, const PreviewDraw& preview);

}  // namespace qarnix
