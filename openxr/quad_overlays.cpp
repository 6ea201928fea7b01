// Quad layers as overlays.
#include "openxr/quad_overlays.h"

#include <cstdio>

#include "openxr/frame_conversion.h"
#include "openxr/handles.h"
#include "openxr/headset.h"
#include "openxr/quad_image.h"
#include "openxr/space.h"
#include "openxr/swapchain.h"
#include "openxr/xr_log.h"
#include "qarnix/sdk.h"

namespace qarnix::openxr {

namespace {

// Overlay poses and sizes are in millimetres; OpenXR gives metres.
constexpr float kMmPerMetre = 1000.0f;

uint64_t NextSerial() {
    static uint64_t sessions = 0;  // entry points run under the runtime lock
    // Each QuadOverlays takes the next number, starting at 1; a number is never reused within the
    // process.
    return ++sessions;
}

// All four fields must match; this tells whether an overlay's texture already holds this
// rectangle.
bool SameRect(const XrRect2Di& a, const XrRect2Di& b) {
    return a.offset.x == b.offset.x && a.offset.y == b.offset.y && a.extent.width == b.extent.width &&
           a.extent.height == b.extent.height;
}

}  // namespace

// The serial is fixed here, so every slot made later names its overlay with the same session
// number.
QuadOverlays::QuadOverlays(const GraphicsBinding& binding) : binding_(binding), serial_(NextSerial()) {}

QuadOverlays::~QuadOverlays() {
    IVRUserInterface* ui = VRUserInterface();
    // Without the user interface there is nothing to destroy.
    if (ui == nullptr) return;
    // Destroying an overlay takes the renderer's context on this thread.
    const ApplicationContextAside aside(binding_);
    // Only slots whose overlay was made are destroyed; failed slots have no overlay by that name.
    for (const Slot& slot : slots_)
        if (slot.overlay != nullptr) ui->DestroyOverlay(slot.name.c_str());
}

QuadOverlays::Slot& QuadOverlays::SlotAt(size_t index) {
    // Slots are added one at a time up to `index`. A slot whose creation failed stays with a null
    // overlay, so its error is logged once and creation is never retried.
    while (slots_.size() <= index) {
        Slot slot;
        char name[64];
        // The slot index is slots_.size() before the push; for example, session 3's fourth slot is
        // named "OpenXR session 3 quad 3".
        std::snprintf(name, sizeof name, "OpenXR session %llu quad %zu", static_cast<unsigned long long>(serial_),
                      slots_.size());
        slot.name = name;
        IVRUserInterface* ui = VRUserInterface();
        const uint32_t created =
            ui != nullptr ? ui->CreateOverlay(slot.name.c_str(), &slot.overlay) : VRUserInterfaceError_NotFound;
        if (created != VRUserInterfaceError_None) {
            slot.overlay = nullptr;
            LogXr(LogLevelError, "(xrEndFrame) No overlay for quad layer %zu (error %u): it is not shown.",
                  slots_.size(), created);
        }
        slots_.push_back(std::move(slot));
    }
    return slots_[index];
}

void QuadOverlays::Show(const std::vector<const XrCompositionLayerQuad*>& quads, XrTime displayTime) {
    // The frame's quad i always goes to slot i, so a slot's cached image belongs to whichever quad
    // holds that position.
    for (size_t i = 0; i < quads.size(); ++i) {
        Slot& slot = SlotAt(i);
        if (slot.overlay == nullptr) continue;
        // A quad whose space is unknown or cannot be located, or that is seen from behind, is
        // hidden; its cached texture is kept.
        if (!Place(slot, *quads[i], displayTime)) {
            SetVisible(slot, false);
            continue;
        }
        // The copy comes before showing, so when it succeeds the overlay appears with this frame's
        // image.
        CopyImage(slot, *quads[i]);
        SetVisible(slot, true);
    }
    // Slots this frame leaves empty are hidden but kept for later frames with more quads.
    for (size_t i = quads.size(); i < slots_.size(); ++i) SetVisible(slots_[i], false);
}

void QuadOverlays::HideAll() {
    for (Slot& slot : slots_) SetVisible(slot, false);
}

bool QuadOverlays::Place(Slot& slot, const XrCompositionLayerQuad& quad, XrTime displayTime) {
    const Space* space = FindAs<Space>(quad.space);
    XrPosef spaceInStage;
    // A zero result from LocateInStage means the space has no pose at this time.
    if (space == nullptr || space->LocateInStage(displayTime, &spaceInStage) == 0) return false;
    const XrPosef quadInStage = Compose(spaceInStage, quad.pose);
    // The front face looks along the quad's +Z: a head on the other side sees its back.
    XrPosef head;
    // The head is expressed in the quad's frame: z <= 0 puts it on or behind the front face, for
    // example at z = -0.5 m. When no head pose is available the quad stays shown.
    if (Headset::Get().HeadPose(displayTime, &head) && Compose(Inverse(quadInStage), head).position.z <= 0.0f)
        return false;
    float orientation[4], positionMm[3];
    PoseFromXr(quadInStage, orientation, positionMm);
    SetOverlayPose(slot.overlay, orientation, positionMm);
    // For example, a quad 0.5 m wide becomes 500 mm.
    SetOverlaySize(slot.overlay, quad.size.width * kMmPerMetre, quad.size.height * kMmPerMetre);
    return true;
}

void QuadOverlays::CopyImage(Slot& slot, const XrCompositionLayerQuad& quad) {
    const Swapchain* swapchain = FindAs<Swapchain>(quad.subImage.swapchain);
    const XrRect2Di& rect = quad.subImage.imageRect;
    // Nothing is copied when this release, rectangle and flag set were already copied. An unknown
    // swapchain also leaves the previous texture.
    if (swapchain == nullptr || (slot.releaseSerial == swapchain->ReleaseSerial() && SameRect(slot.rect, rect) &&
                                 slot.flags == quad.layerFlags))
        return;
    // The read needs the application's context, since its textures are not shared with the
    // runtime's. The warning is logged once per QuadOverlays.
    if (!IsContextCurrent(binding_)) {
        if (!warnedContext_)
            LogXr(LogLevelError, "(xrEndFrame) The session's OpenGL context is not current: quad images are not copied.");
        warnedContext_ = true;
        return;
    }
    IVRUserInterface* ui = VRUserInterface();
    bool copied = ui != nullptr && ReadTextureRect(swapchain->LastReleased(), rect, &readBack_);
    if (copied) {
        const auto width = static_cast<uint32_t>(rect.extent.width), height = static_cast<uint32_t>(rect.extent.height);
        ToOverlayTexels(readBack_, width, height, quad.layerFlags, &texels_);
        // The application's context is set aside while SetOverlayTexture takes the renderer's
        // context on this thread; it is current again when `aside` ends.
        const ApplicationContextAside aside(binding_);
        copied = ui->SetOverlayTexture(slot.name.c_str(), texels_.data(), width, height, OverlayTextureFormat_RGBA8,
                                       nullptr) == VRUserInterfaceError_None;
    }
    // A failure leaves the slot's record unchanged, so the next frame tries the copy again.
    if (!copied) {
        if (!warnedCopy_) LogXr(LogLevelError, "(xrEndFrame) A quad layer's image could not be copied.");
        warnedCopy_ = true;
        return;
    }
    // Recorded only after a successful upload; this is what the skip test above compares against.
    slot.releaseSerial = swapchain->ReleaseSerial();
    slot.rect = rect;
    slot.flags = quad.layerFlags;
}

void QuadOverlays::SetVisible(Slot& slot, bool visible) {
    // `visible` starts true, as a new overlay is, so redundant calls are skipped. A failed call
    // leaves the flag unchanged, so the change is retried later.
    if (slot.overlay == nullptr || slot.visible == visible) return;
    IVRUserInterface* ui = VRUserInterface();
    if (ui != nullptr && ui->SetOverlayVisible(slot.name.c_str(), visible) == VRUserInterfaceError_None)
        slot.visible = visible;
}

}  // namespace qarnix::openxr
