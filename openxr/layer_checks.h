// Checking the layers of an ended frame the way OpenXR asks, before any of them is shown: a
// frame with one invalid layer shows nothing of it.
#pragma once
#include <vector>

#include <openxr/openxr.h>

namespace qarnix::openxr {

// The layers of a frame the headset shows, in the application's order.
struct FrameLayers {
    const XrCompositionLayerProjection* projection = nullptr;  // the first projection layer
    std::vector<const XrCompositionLayerQuad*> quads;
};

// XR_SUCCESS with the layers sorted out, or the error of the first invalid layer.
XrResult CheckLayers(const XrFrameEndInfo& info, FrameLayers* layers);

}  // namespace qarnix::openxr
