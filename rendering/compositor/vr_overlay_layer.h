// VROverlayLayer: something the user-interface service draws over the application's images
// (the HUD, the play-area wall). The compositor owns one overlay target per view; each frame
// in which some layer is enabled it clears them to transparent black and asks every layer,
// in the order they were handed over, to draw into them.
//
// Overlay targets are this renderer's render targets: a layer draws them like any target
// (clip y = +1 at the top of the view), and the distortion passes show them upright on the
// eye's plane: the target's texture coordinates (0, 0) … (1, 1) cover the plane's rectangle
// from its lower-left corner, as seen from the eye. Colours are straight (not premultiplied)
// alpha, sRGB-encoded like the eye images; alpha 0 leaves the eye image untouched.
#pragma once

#include <atomic>
#include <cstdint>

#include "rendering/render_parameters.h"

namespace qarnix {

struct FrameRecord;

// What a layer draws with: the frame being composited and the per-view overlay targets.
struct OverlayDrawContext {
    const FrameRecord* frame = nullptr;  // its render poses place the layer's content
    uint32_t viewCount = 0;              // 2 or 4
    uint32_t targets[kMaxViews] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};  // all ones: skip
    uint32_t widths[kMaxViews] = {};
    uint32_t heights[kMaxViews] = {};
};

class VROverlayLayer {
public:
    virtual ~VROverlayLayer() = default;
    // Called on the compositor's thread with the renderer application's mutex held.
    virtual void Draw(const OverlayDrawContext& context) = 0;

    bool IsEnabled() const { return enabled_.load(); }
    void SetEnabled(bool enabled) { enabled_.store(enabled); }

private:
    std::atomic<bool> enabled_{false};
};

}  // namespace qarnix
