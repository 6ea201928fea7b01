// The rendering service's side of the compositor: the choice, the hand-over of the mesh buffers
// and the frame resources, the frame flags, ResetRendering and RecreateCompositor.
#include "rendering/rendering_service.h"

#include "qarnix/settings.h"
#include "framework/renderer.h"
#include "rendering/compositor_choice.h"
#include "rendering/distortion_mesh.h"
#include "rendering/frame_resources.h"
#include "rendering/render_parameters.h"
#include "rendering/rendering_error.h"
#include "rendering/rendering_guard.h"
#include "rendering/vr_renderer_app.h"
#include "rendering/vr_rendering_compositor.h"
#include "core/log.h"

namespace qarnix {

namespace {

// Bit of flags_ (the Init flags) that CreateCompositor passes to ChooseCompositor as the
// single-projection choice.
constexpr uint32_t kFlagSingleProjection = 1u << 0;
// Bit of flags_ that lets ApplyYawFlags overwrite the shared yaws; without it the render
// parameters keep the yaws they already hold.
constexpr uint32_t kFlagAlternativeYaw = 1u << 1;
constexpr float kAlternativeSideYaw = 1.1780972f;  // 67.5°
// The simulator's planes: 94° × 93° each, both turned by 3°.
constexpr float kSimulatorHorizontalFov = 1.6406096f;
constexpr float kSimulatorVerticalFov = 1.6231562f;
constexpr float kSimulatorYaw = 0.05235988f;

}  // namespace

// Without a main store every field keeps its BeamRacingSettings default; with one, each of the
// three fields is read from its own key.
BeamRacingSettings VRRenderingImpl2::CompositorSettings() const {
    BeamRacingSettings beamRacing;
    if (env_.settings != nullptr) {
        env_.settings->GetInt32(kKeyScanSliceNum, &beamRacing.sliceNum);
        env_.settings->GetInt32(kKeyScanChunkNum, &beamRacing.chunkNum);
        env_.settings->GetInt32(kKeyScanChunkInterval, &beamRacing.chunkIntervalMs);
    }
    return beamRacing;
}

// The kind depends on four inputs: the display mode, the single-projection bit, whether a
// single-surface display id was found (non-zero), and the front-buffer setting. An injected
// factory gets only the kind, IPD and app, with neither these beam racing settings nor the links.
// On a null result this returns false and compositor_ is left as it was.
bool VRRenderingImpl2::CreateCompositor() {
    bool frontBuffer = false;
    int32_t verbose = 0;
    if (env_.settings != nullptr) {
        env_.settings->GetBool(kKeyFrontBufferRendering, &frontBuffer);
        env_.settings->GetInt32(kKeyVerboseLog, &verbose);
    }
    const CompositorKind kind = ChooseCompositor(displayMode_, (flags_ & kFlagSingleProjection) != 0,
                                                 displayConfiguration_.singleSurfaceDisplayId != 0, frontBuffer);
    CompositorLinks links;
    // The link learns the display mode before the compositor is built; without a profiling service
    // links.profiler keeps its default.
    if (profilerLink_) {
        profilerLink_->SetDisplayMode(displayMode_);
        links.profiler = profilerLink_.get();
    }
    links.headPose = env_.hooks.headPose;
    std::unique_ptr<VRRenderingCompositor> compositor =
        env_.makeCompositor ? env_.makeCompositor(kind, ipdMm_, *app_)
                            : MakeCompositor(kind, CompositorSettings(), ipdMm_, *app_, links);
    if (compositor == nullptr) {
        SdkLog(kCompositorChoiceCategory, LogLevel_Error, "%s", kMsgNoCompositorChoice);
        return false;
    }
    // Made ready before the view queries can see it.
    ApplyYawFlags(*compositor);
    compositor->SetVerboseLog(verbose);
    {
        // The frame resources are set under the compositor's own mutex, the same one its render
        // thread holds while it reads them.
        std::lock_guard lock(compositor->Mutex());
        compositor->SetFrameResources(frames_.get());
    }
    // Any previous compositor is returned here and destroyed at the end of this statement, after
    // viewMutex_ is released. RecreateCompositor empties the slot before calling this.
    ReplaceCompositor(std::move(compositor));
    return true;
}

// Only the pointer swap happens under viewMutex_. Destroying the returned compositor is left to
// the caller, because its threads may need viewMutex_ to finish.
std::unique_ptr<VRRenderingCompositor> VRRenderingImpl2::ReplaceCompositor(
    std::unique_ptr<VRRenderingCompositor> compositor) {
    std::lock_guard lock(viewMutex_);
    compositor_.swap(compositor);
    return compositor;
}

// Writes the shared render parameters: front yaw 0, and side yaw 0 on the simulator or
// kAlternativeSideYaw otherwise. UpdateProjectionQuads then rebuilds the quads from them, and
// SetIpd rebuilds the eye table.
void VRRenderingImpl2::ApplyYawFlags(VRRenderingCompositor& compositor) {
    if ((flags_ & kFlagAlternativeYaw) == 0) return;
    RenderParameters& parameters = SharedRenderParameters();
    const bool simulator = hmdSpec_ == HmdSpec_RazuduSim;
    parameters.frontYaw = 0.0f;
    parameters.sideYaw = simulator ? 0.0f : kAlternativeSideYaw;
    compositor.UpdateProjectionQuads();
    compositor.SetIpd(ipdMm_);
}

}  // namespace qarnix

namespace qarnix {

// Does nothing without a compositor or mesh. The buffers for the current IPD are copied into
// meshBuffers_, and the compositor keeps a pointer to that member, so the copy must finish before
// the pointer is set.
void VRRenderingImpl2::GiveMeshBuffers() {
    if (compositor_ == nullptr || mesh_ == nullptr) return;
    const DistortionMeshBuffers buffers = mesh_->GetMeshForIpd(ipdMm_);
    std::lock_guard lock(compositor_->Mutex());  // the render thread reads them through the pointer
    meshBuffers_ = buffers;
    compositor_->SetMeshBuffers(&meshBuffers_);
}

// Requires a non-null compositor_; both callers return earlier when it is null. Clearing the
// pointer stops the render thread reading meshBuffers_ while the mesh reloads or the compositor is
// replaced.
void VRRenderingImpl2::DropMeshBuffers() {
    std::lock_guard lock(compositor_->Mutex());
    compositor_->SetMeshBuffers(nullptr);
}

// The order matters: drop buffers; reset parameters, quads and IPD under all three locks; resize
// the frame resources from the new parameters; copy the quads; reload the mesh; hand the buffers
// back.
void VRRenderingImpl2::ResetRendering(bool simulatorDefaults) {
    Guarded(kRenderingCategory, "ResetRendering", [&] {
        if (compositor_ == nullptr) {
            SdkLog(kRenderingCategory, LogLevel_Info, "%s", kMsgNoCompositor);
            return 0;
        }
        DropMeshBuffers();
        {
            // The compositor's threads read the parameters and quads while they draw (renderer
            // and compositor mutexes held), the view queries under viewMutex_.
            std::unique_lock<framework::RendererMutex> rendererLock;
            // With no renderer the unique_lock stays empty and locks nothing. The lock order is
            // renderer, then compositor, then viewMutex_.
            if (app_ != nullptr && app_->GetRenderer() != nullptr)
                rendererLock = std::unique_lock<framework::RendererMutex>(app_->Mutex());
            std::lock_guard compositorLock(compositor_->Mutex());
            // Taken last because viewMutex_ is a leaf lock.
            std::lock_guard viewLock(viewMutex_);
            // Simulator defaults give both plane pairs the same field of view and the same yaw.
            // Otherwise the compositor restores its own defaults.
            if (simulatorDefaults) {
                RenderParameters& parameters = SharedRenderParameters();
                parameters.frontHorizontalFov = parameters.sideHorizontalFov = kSimulatorHorizontalFov;
                parameters.frontVerticalFov = parameters.sideVerticalFov = kSimulatorVerticalFov;
                parameters.frontYaw = parameters.sideYaw = kSimulatorYaw;
            } else {
                compositor_->ResetRenderParameters();
            }
            compositor_->UpdateProjectionQuads();
            compositor_->SetIpd(ipdMm_);
        }
        // Runs after the locks are released, since ResetFrameResources asks the compositor for
        // sizes.
        ResetFrameResources();
        SyncMeshQuads();
        if (mesh_ != nullptr) mesh_->Reload();
        GiveMeshBuffers();
        return 0;
    });
}

// If CreateCompositor fails, compositor_ stays null and the user interface is not restarted.
// Present then returns NotInitialized until a compositor exists again.
void VRRenderingImpl2::RecreateCompositor() {
    Guarded(kRenderingCategory, "RecreateCompositor", [&] {
        if (compositor_ == nullptr) {
            SdkLog(kRenderingCategory, LogLevel_Info, "%s", kMsgNoCompositor);
            return 0;
        }
        DropMeshBuffers();
        // Its threads stop outside the view lock: they may be asking for views meanwhile.
        ReplaceCompositor(nullptr).reset();
        if (!CreateCompositor()) return 0;
        if (env_.hooks.restartUserInterface) env_.hooks.restartUserInterface(compositor_.get());
        GiveMeshBuffers();
        return 0;
    });
}

}  // namespace qarnix

namespace qarnix {

// Requires app_ with a renderer. The mesh gets meshQuads_ and the shared parameters by address, so
// the quads are synced first.
std::unique_ptr<DistortionMesh> VRRenderingImpl2::CreateDistortionMesh() {
    SyncMeshQuads();
    return std::make_unique<DistortionMesh>(*app_->GetRenderer(), meshQuads_, &SharedRenderParameters(),
                                            env_.sdkDirectory);
}

// The mesh computes its area meshes from these at every load; a copy outlives a recreated compositor.
void VRRenderingImpl2::SyncMeshQuads() {
    // Without a compositor, meshQuads_ keeps its previous copy.
    const ProjectionQuad* quads = compositor_ != nullptr ? compositor_->ProjectionQuads() : nullptr;
    for (uint32_t view = 0; view < kMaxViews && quads != nullptr; ++view) meshQuads_[view] = quads[view];
}

// The front size comes from view 0, and the side size from view 2 only when there is more than one
// plane per eye. For example, with planesPerEye 1 the side sizes keep their FrameLayout defaults.
void VRRenderingImpl2::ResetFrameResources() {
    if (frames_ == nullptr || compositor_ == nullptr) return;
    FrameLayout layout;
    compositor_->GetRecommendedRenderTargetSize(0, &layout.frontWidth, &layout.frontHeight);
    layout.planesPerEye = SharedRenderParameters().projectionPlanesPerEye;
    if (layout.planesPerEye > 1) compositor_->GetRecommendedRenderTargetSize(2, &layout.sideWidth, &layout.sideHeight);
    frames_->Reset(layout);
}

// The fade amount goes into the frame flags, which the compositor's threads read under this mutex.
void VRRenderingImpl2::SetFadeFlag(float amount) {
    if (compositor_ == nullptr) return;
    std::lock_guard lock(compositor_->Mutex());
    compositor_->Flags().fadeAmount = amount;
}

// The stereo flag is set only alongside panorama; eye-texture frames clear both flags.
void VRRenderingImpl2::SetPanoramaFlags(bool panorama, bool stereo) {
    if (compositor_ == nullptr) return;
    std::lock_guard lock(compositor_->Mutex());
    compositor_->Flags().panorama = panorama ? 1 : 0;
    compositor_->Flags().stereoPanorama = stereo ? 1 : 0;
}

// SetIpd rewrites the eye table that Geometry reads under viewMutex_.
void VRRenderingImpl2::SetCompositorIpd(float ipd) {
    std::lock_guard lock(viewMutex_);  // the eye table the view queries read
    if (compositor_ != nullptr) compositor_->SetIpd(ipd);
}

// Requires a non-null compositor_; Present checks for it before calling this.
void VRRenderingImpl2::RunCompositorFrame() { compositor_->RunFrame(); }

// Returns false without a compositor or when DrawView fails; callers skip their follow-up work on
// false.
bool VRRenderingImpl2::DrawCompositorView(uint32_t source, uint32_t target) {
    return compositor_ != nullptr && compositor_->DrawView(source, target);
}

// Returns false without a compositor, leaving width and height untouched.
bool VRRenderingImpl2::RecommendedSize(uint32_t view, uint32_t* width, uint32_t* height) {
    std::lock_guard lock(viewMutex_);
    if (compositor_ == nullptr) return false;
    compositor_->GetRecommendedRenderTargetSize(view, width, height);
    return true;
}

// Copies the process-wide shared parameters, but only while a compositor exists.
bool VRRenderingImpl2::ReadRenderParameters(RenderParameters* parameters) const {
    std::lock_guard lock(viewMutex_);
    if (compositor_ == nullptr) return false;
    *parameters = SharedRenderParameters();
    return true;
}

// Valid views run from 0 to 2 × planes per eye − 1. For example, with 2 planes per eye views 0–3
// are valid and view 4 returns false.
bool VRRenderingImpl2::Geometry(uint32_t view, ViewGeometry* geometry) const {
    std::lock_guard lock(viewMutex_);
    if (compositor_ == nullptr || view >= 2 * SharedRenderParameters().projectionPlanesPerEye) return false;
    const EyeTableEntry& entry = compositor_->EyeTable(view);
    geometry->width = entry.width;
    geometry->height = entry.height;
    geometry->xOffsetMm = entry.xOffset;
    for (int i = 0; i < 3; ++i) geometry->axis[i] = entry.axis[i];
    geometry->yaw = entry.yaw;
    geometry->verticalFov = entry.verticalFov;
    return true;
}

}  // namespace qarnix
