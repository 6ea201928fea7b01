// The compositor's overlay targets, one per view, and the hand-off to the overlay layers.
// Use with the renderer application's mutex held.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/renderer.h"
#include "rendering/compositor/vr_overlay_layer.h"

namespace qarnix {

class OverlayTargets {
public:
    explicit OverlayTargets(framework::Renderer& renderer);
    ~OverlayTargets();
    OverlayTargets(const OverlayTargets&) = delete;
    OverlayTargets& operator=(const OverlayTargets&) = delete;

    // (Re)creates the targets of views 0 … viewCount − 1 at the given sizes, transparent.
    bool Create(uint32_t viewCount, const uint32_t widths[], const uint32_t heights[]);
    void Remove();

    // When some layer is enabled: clears every target to (0, 0, 0, 0), depth 1, and lets the
    // layers draw in order. Otherwise the targets are left transparent (cleared once when
    // layers drew into them before).
    void Draw(const std::vector<VROverlayLayer*>& layers, const FrameRecord* frame);

    uint32_t Target(uint32_t view) const { return view < kMaxViews ? targets_[view] : framework::kInvalidId; }
    // False while every target is known to be transparent (no layer drew since they were made
    // or last cleared), so that the passes skip blending them.
    bool MayHoldContent() const { return mayHoldContent_; }

private:
    framework::Renderer& renderer_;
    OverlayDrawContext context_;
    uint32_t targets_[kMaxViews] = {framework::kInvalidId, framework::kInvalidId, framework::kInvalidId,
                                    framework::kInvalidId};
    bool mayHoldContent_ = false;
};

}  // namespace qarnix
