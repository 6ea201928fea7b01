// The compositor base: frame flags, mesh and frame resources, overlay hand-off, the layout
// operations shared by both projection layouts and the draw of one display.
#include "rendering/compositor/vr_rendering_compositor.h"

#include <cmath>
#include <cstring>

#include "rendering/compositor/compositor_profiler.h"
#include "rendering/compositor/compositor_texts.h"
#include "rendering/compositor/panorama_view.h"
#include "rendering/compositor/preview_draw.h"
#include "rendering/frame_resources.h"
#include "rendering/vr_configuration.h"
#include "core/log.h"

namespace qarnix {

using framework::kInvalidId;

// No context means no programs, buffers or overlays, so DrawDisplay and DrawPreview both return
// false.
VRRenderingCompositor::VRRenderingCompositor() : planes_(2), oneSurface_(false) { operational_ = false; }

VRRenderingCompositor::VRRenderingCompositor(const CompositorContext& context, uint32_t planes, bool oneSurface)
    : context_(context), planes_(planes), oneSurface_(oneSurface) {
    // Nothing is created here, so constants_ and inverseView_ stay at kInvalidId and the Write
    // functions return a default range.
    if (!context_.renderer || !context_.configuration) {
        operational_ = false;
        return;
    }
    framework::Renderer& renderer = *context_.renderer;
    programs_ = std::make_unique<DistortionPrograms>(renderer);
    overlays_ = std::make_unique<OverlayTargets>(renderer);
    // One surface holds both eyes' constants back to back, so its buffer is twice one eye's size,
    // for example EyeConstantsBytes(2) * 2 for dual projection.
    const size_t bytes = EyeConstantsBytes(planes_) * (oneSurface_ ? 2 : 1);
    // Displays() yields 0 and 1, or only 2, so the unused slots of constants_ keep kInvalidId.
    for (uint32_t display : Displays()) constants_[display] = renderer.CreateUniformBuffer(bytes);
    inverseView_ = renderer.CreateUniformBuffer(16 * sizeof(float));
}

// The thread is stopped before the renderer mutex is taken, because the render thread takes that
// mutex while it draws.
VRRenderingCompositor::~VRRenderingCompositor() {
    StopRenderThread();
    if (!context_.renderer) return;
    std::lock_guard<framework::RendererMutex> lock(context_.renderer->Mutex());
    for (uint32_t buffer : constants_) context_.renderer->RemoveUniformBuffer(buffer);
    context_.renderer->RemoveUniformBuffer(inverseView_);
    // Overlay targets and programs are released while the renderer mutex is still held.
    overlays_.reset();
    programs_.reset();
}

// Both IDs must be valid. A null record or either invalid ID clears mesh_, and DrawDisplay then
// returns false until new buffers come.
void VRRenderingCompositor::SetMeshBuffers(const DistortionMeshBuffers* buffers) {
    if (buffers && buffers->VertexBufferID != kInvalidId && buffers->IndexBufferID != kInvalidId)
        mesh_ = *buffers;
    else
        mesh_.reset();
}

void VRRenderingCompositor::SetFadeAmount(float fadeAmount) {
    std::lock_guard lock(mutex_);
    flags_.fadeAmount = fadeAmount;
}

void VRRenderingCompositor::SetPanorama(bool panorama, bool stereo) {
    std::lock_guard lock(mutex_);
    flags_.panorama = panorama ? 1 : 0;
    // Stereo counts only with panorama on, so SetPanorama(false, true) clears both flags.
    flags_.stereoPanorama = panorama && stereo ? 1 : 0;
}

RenderParameters& VRRenderingCompositor::Parameters() const {
    // Without render parameters in the context, the shared set is read and written instead.
    return context_.renderParameters ? *context_.renderParameters : SharedRenderParameters();
}

void VRRenderingCompositor::SetOverlayLayers(std::vector<VROverlayLayer*> layers) {
    // This is the same lock HandOffOverlays holds while the layers draw, so a replacement never
    // lands in the middle of a draw.
    std::lock_guard lock(layerMutex_);
    layers_ = std::move(layers);
}

uint32_t VRRenderingCompositor::OverlayTarget(uint32_t view) const {
    // Without overlay targets (a failed or test construction), every view gives kInvalidId.
    return overlays_ ? overlays_->Target(view) : kInvalidId;
}

// --- Layout operations ------------------------------------------------------------------------

void VRRenderingCompositor::WriteRenderParameters(const RenderParameters& defaults) { Parameters() = defaults; }

// Rebuilds quads_ from the current parameters. It does not rerun by itself when the parameters
// change.
void VRRenderingCompositor::ComputeProjectionQuads() { MakeProjectionQuads(Parameters(), quads_); }

// The width is the display's width or height, as the parameters choose. The height keeps the
// plane's aspect: h = w * tan(vFov/2) / tan(hFov/2). With equal fovs, w = 1440 gives h = 1440.
void VRRenderingCompositor::RecommendedSize(uint32_t view, uint32_t* width, uint32_t* height) const {
    uint32_t w = 0, h = 0;
    // Views from 2 * planes_ up, such as 2 and 3 in the single layout, report 0 x 0.
    if (view < 2 * planes_) {
        const RenderParameters& p = Parameters();
        const DisplaySpecs& specs = context_.displaySpecs;
        w = p.eyeWidthFromDisplayWidth ? specs.width : specs.height;
        const bool side = ViewPlane(view) == 1;
        const float vertical = side ? p.sideVerticalFov : p.frontVerticalFov;
        const float horizontal = side ? p.sideHorizontalFov : p.frontHorizontalFov;
        const double ratio = std::tan(vertical / 2.0) / std::tan(horizontal / 2.0);
        // The conversion truncates toward zero; it does not round.
        h = static_cast<uint32_t>(static_cast<double>(w) * ratio);
    }
    // Either output pointer may be null.
    if (width) *width = w;
    if (height) *height = h;
}

// Front views take view 0's size and side views take view 2's size. With ipdMm = 64, xOffset is
// -32 for the left eye and +32 for the right eye.
void VRRenderingCompositor::ComputeEyeTable(float ipdMm) {
    const RenderParameters& p = Parameters();
    for (uint32_t view = 0; view < 2 * planes_; ++view) {
        EyeTableEntry& entry = eyeTable_[view];
        const bool side = ViewPlane(view) == 1, left = ViewEye(view) == 0;
        RecommendedSize(side ? 2 : 0, &entry.width, &entry.height);
        entry.xOffset = left ? -ipdMm / 2.0f : ipdMm / 2.0f;
        entry.axis[0] = 0.0f;
        entry.axis[1] = 1.0f;
        entry.axis[2] = 0.0f;
        const float yaw = side ? p.sideYaw : p.frontYaw;
        // The left eye's yaw is the mirror of the right eye's, so the planes turn symmetrically.
        entry.yaw = left ? -yaw : yaw;
        entry.verticalFov = side ? p.sideVerticalFov : p.frontVerticalFov;
    }
}

std::vector<uint32_t> VRRenderingCompositor::Displays() const {
    // One surface presents only the single-surface index; otherwise the left display comes first,
    // then the right.
    if (oneSurface_) return {kDisplayIndexSingleSurface};
    return {kDisplayIndexLeft, kDisplayIndexRight};
}

// --- Drawing ----------------------------------------------------------------------------------

void VRRenderingCompositor::HandOffOverlays(const FrameRecord& frame) {
    if (!overlays_) return;
    uint32_t widths[kMaxViews] = {}, heights[kMaxViews] = {};
    const uint32_t views = 2 * planes_;
    bool resize = false;
    // If any view's target is missing or has the wrong size, every target is recreated together.
    for (uint32_t view = 0; view < views; ++view) {
        RecommendedSize(view, &widths[view], &heights[view]);
        uint32_t w = 0, h = 0;
        // Once resize is true, the short-circuit skips GetTextureSize for the remaining views,
        // which are then only sized.
        resize = resize || !context_.renderer->GetTextureSize(overlays_->Target(view), &w, &h) || w != widths[view] ||
                 h != heights[view];
    }
    if (resize) overlays_->Create(views, widths, heights);
    // The lock covers only the layer list; the sizing above relies on the renderer mutex the
    // caller holds.
    std::lock_guard lock(layerMutex_);
    overlays_->Draw(layers_, &frame);
}

ConstantsRange VRRenderingCompositor::WriteUnrotatedConstants(uint32_t display) {
    ConstantsRange range;
    // Returns a default range for a display index above 2 or a missing buffer.
    if (display >= 3 || constants_[display] == kInvalidId) return range;
    range.buffer = constants_[display];
    DistortionPlaneConstants constants[4] = {};
    // One surface packs eye 0's planes, then eye 1's at offset planes_. A single display gets only
    // its own eye's planes, and the rest of the array stays zero.
    if (oneSurface_) {
        EyeConstants(quads_, 0, planes_, constants);
        EyeConstants(quads_, 1, planes_, constants + planes_);
    } else {
        EyeConstants(quads_, display, planes_, constants);
    }
    // Queued draws read the mapped buffer when they run: finish them before changing it.
    if (std::memcmp(constants, written_[display], sizeof constants) != 0) {
        // Because of the comparison against written_, the Finish stall is paid only on frames
        // whose constants changed.
        context_.renderer->Finish();
        const size_t bytes = EyeConstantsBytes(planes_) * (oneSurface_ ? 2 : 1);
        context_.renderer->UpdateBuffer(range.buffer, 0, bytes, constants);
        // Records what the buffer now holds, for the next comparison.
        std::memcpy(written_[display], constants, sizeof constants);
    }
    return range;
}

// Uses the same compare-then-upload scheme as the constants, here for the inverse view matrix of
// this orientation.
ConstantsRange VRRenderingCompositor::WriteInverseView(const float orientation[4]) {
    ConstantsRange range;
    if (inverseView_ == kInvalidId) return range;
    range.buffer = inverseView_;
    float matrix[16];
    InverseViewMatrix(orientation, matrix);
    if (std::memcmp(matrix, writtenInverseView_, sizeof matrix) != 0) {
        context_.renderer->Finish();
        context_.renderer->UpdateBuffer(inverseView_, 0, sizeof matrix, matrix);
        std::memcpy(writtenInverseView_, matrix, sizeof matrix);
    }
    return range;
}

bool VRRenderingCompositor::DrawDisplay(uint32_t display, uint32_t target, const FrameRecord& frame,
                                        const ConstantsRange& constants, const ConstantsRange& inverseView,
                                        const LatchedConstants& latched, DrawBand band) {
    // Returns false without a mesh or programs; otherwise the result is DrawDistortion's.
    if (!mesh_ || !programs_) return false;
    // Recorded before drawing, so previews show the frame last handed to a display even if this
    // draw fails.
    latestFrame_ = frame;
    DistortionDraw draw;
    // overlays_ is non-null here, because it is created together with programs_, which was checked
    // above.
    draw.variant = {oneSurface_, planes_ == 2, flags_.panorama != 0, overlays_->MayHoldContent()};
    draw.target = target;
    draw.mesh = *mesh_;
    // On one surface the draw covers both eyes, so eye stays 0.
    draw.eye = oneSurface_ ? 0 : display;
    for (uint32_t view = 0; view < 2 * planes_; ++view) {
        PlaneTextures& plane = ViewPlane(view) == 0 ? draw.eyes[ViewEye(view)].front : draw.eyes[ViewEye(view)].side;
        const FrameViewTexture& texture = frame.views[view];
        plane.image = texture.textureId;
        plane.overlay = overlays_->Target(view);
        uint32_t allocatedWidth = 0, allocatedHeight = 0;
        // uvFactors limit sampling to the used part of the texture: a 1000 x 800 image in a 1024 x
        // 1024 texture gives 0.977 and 0.781. If a size is unknown or zero, the defaults stay.
        if (texture.textureId != kInvalidId &&
            context_.renderer->GetTextureSize(texture.textureId, &allocatedWidth, &allocatedHeight) &&
            allocatedWidth > 0 && allocatedHeight > 0 && texture.width > 0 && texture.height > 0) {
            plane.uvFactors[0] = static_cast<float>(texture.width) / static_cast<float>(allocatedWidth);
            plane.uvFactors[1] = static_cast<float>(texture.height) / static_cast<float>(allocatedHeight);
        }
        // The runtime's copies are plain 8-bit textures holding sRGB-encoded texels whatever
        // the colour-space flag says (elsewhere the flag picks an sRGB texture format that
        // decodes on sampling): the pass always decodes.
        plane.alreadyLinear = false;
    }
    draw.panorama[0] = frame.panorama[0].textureId;
    // A mono panorama feeds eye 0's texture to both eyes.
    draw.panorama[1] = flags_.stereoPanorama != 0 ? frame.panorama[1].textureId : frame.panorama[0].textureId;
    draw.panoramaLinear = false;
    const TextureBounds& bounds = frame.panoramaBounds[0];
    // The scale comes from eye 0's bounds only and is used for both eyes.
    draw.panoramaUvFactors[0] = bounds.uMax - bounds.uMin;
    draw.panoramaUvFactors[1] = bounds.vMax - bounds.vMin;
    draw.flipY = NeedsFlipY(frame) ? 1.0f : 0.0f;
    // fadeAmount 0.25 gives a multiplier of 0.75; 1 gives 0, which is black.
    draw.fadeMultiplier = 1.0f - flags_.fadeAmount;
    if (planes_ == 2) {
        // The side planes drawn here (views 2 and 3): both eyes' on one surface, else this eye's.
        const bool leftEmpty = frame.views[2].empty, rightEmpty = frame.views[3].empty;
        // On one surface the side pass runs if either eye has a side image. Otherwise only this
        // eye's image counts: display 1 checks view 3.
        draw.sideImages = oneSurface_ ? !(leftEmpty && rightEmpty) : !frame.views[2 + draw.eye % 2].empty;
    }
    draw.constants = constants;
    draw.inverseView = inverseView;
    draw.latched = latched;
    draw.band = band;
    return DrawDistortion(*context_.renderer, *programs_, draw);
}

bool VRRenderingCompositor::DrawPreview(uint32_t source, uint32_t renderTarget) {
    if (!context_.renderer || !programs_) return false;
    // Locks in the documented order, renderer first, because latestFrame_ and flags_ are read
    // under the compositor's mutex.
    std::lock_guard<framework::RendererMutex> rendererLock(context_.renderer->Mutex());
    std::lock_guard lock(mutex_);
    PreviewDraw preview;
    preview.target = renderTarget;
    preview.frame = &latestFrame_;
    preview.source = source;
    preview.panorama = flags_.panorama != 0;
    preview.stereoPanorama = flags_.stereoPanorama != 0;
    // One front plane per eye is taken from the quads.
    EyeConstants(quads_, 0, 1, &preview.frontPlanes[0]);
    EyeConstants(quads_, 1, 1, &preview.frontPlanes[1]);
    // Panorama previews use the head orientation of the last drawn frame's poseA.
    InverseViewMatrix(latestFrame_.poseA.orientation, preview.inverseView);
    preview.overlays[0] = overlays_ ? overlays_->Target(0) : kInvalidId;
    preview.overlays[1] = overlays_ ? overlays_->Target(1) : kInvalidId;
    return DrawPreviewPass(*context_.renderer, *programs_, preview);
}

void VRRenderingCompositor::Mark(uint32_t marker) {
    // Does nothing without a profiler.
    if (context_.profiler) context_.profiler->RecordCompositorTimestamp(marker);
}

const char* VRRenderingCompositor::LogCategory() const {
    // One surface gets its own category, whatever planes_ is.
    if (oneSurface_) return kCategoryOneSurface;
    return planes_ == 2 ? kCategoryDualProjection : kCategorySingleProjection;
}

// The message is passed as a %s argument, so any '%' in it prints literally.
void VRRenderingCompositor::LogError(const char* message) const { SdkLog(LogCategory(), LogLevel_Error, "%s", message); }

}  // namespace qarnix
