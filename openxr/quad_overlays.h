// The session's quad layers on the headset, as the runtime's own overlays: one overlay per
// quad slot of a frame (the frame's first quad layer in the first, and so on), made when a
// frame first has that many quads, reused frame after frame, hidden while frames have fewer,
// destroyed with the session.
//
// An overlay lies in the tracking space and is drawn into both eyes over the projection
// planes, nearer overlays over farther ones. So a quad is placed each frame where its space
// puts it at the frame's display time (a quad in the VIEW space follows the head from frame to
// frame, not between them), shows to both eyes whatever its eye visibility, and overlapping
// quads are ordered by distance rather than by their order in the frame. A quad seen from
// behind (from the head's centre) is hidden: only its front face may be seen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "openxr/graphics_binding.h"
#include "openxr/xr_platform.h"
#include "qarnix/user_interface.h"

namespace qarnix::openxr {

class QuadOverlays {
public:
    explicit QuadOverlays(const GraphicsBinding& binding);
    ~QuadOverlays();
    QuadOverlays(const QuadOverlays&) = delete;
    QuadOverlays& operator=(const QuadOverlays&) = delete;

    // At xrEndFrame, with the application's context current: places each (validated) quad's
    // overlay, copies its image when the swapchain released a new one, and hides the slots
    // this frame leaves empty.
    void Show(const std::vector<const XrCompositionLayerQuad*>& quads, XrTime displayTime);
    void HideAll();

private:
    struct Slot {
        std::string name;
        VROverlay* overlay = nullptr;  // null: the overlay could not be made
        bool visible = true;           // as a new overlay is
        // What the overlay's texture holds: the release, rectangle and flags it was copied for.
        uint64_t releaseSerial = 0;
        XrRect2Di rect{};
        XrCompositionLayerFlags flags = 0;
    };
    Slot& SlotAt(size_t index);
    bool Place(Slot& slot, const XrCompositionLayerQuad& quad, XrTime displayTime);
    void CopyImage(Slot& slot, const XrCompositionLayerQuad& quad);
    void SetVisible(Slot& slot, bool visible);

    const GraphicsBinding& binding_;
    uint64_t serial_;  // keeps overlay names unique across sessions
    std::vector<Slot> slots_;
    std::vector<uint8_t> readBack_;
    std::vector<uint32_t> texels_;
    bool warnedContext_ = false;
    bool warnedCopy_ = false;
};

}  // namespace qarnix::openxr
