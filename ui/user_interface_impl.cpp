// The user interface service's life (initialisation, layers, shut-down), the bounds and what
// it lends the layers.
#include "ui/user_interface_impl.h"

#include "core/log.h"
#include "rendering/rendering_guard.h"
#include "rendering/vr_rendering_compositor.h"
#include "system_link/call_system_pipe.h"
#include "system_link/reply_check.h"
#include "ui/ui_texts.h"

namespace qarnix {

using framework::kInvalidId;

// Keeps the environment only; nothing is created until InitUserInterface.
VRUserInterfaceImpl::VRUserInterfaceImpl(UserInterfaceEnvironment environment) : env_(std::move(environment)) {}

VRUserInterfaceImpl::~VRUserInterfaceImpl() {
    // Shut-down does nothing when initialisation never succeeded, since ShutdownUserInterface
    // checks initialized_.
    Guarded(kUserInterfaceCategory, "~VRUserInterfaceImpl", [&] {
        ShutdownUserInterface();
        return 0;
    });
}

VRUserInterfaceImpl::Locks VRUserInterfaceImpl::LockAll() {
    Locks locks;
    // With no renderer (before initialisation or after release) the renderer lock stays empty and
    // only the service mutex is held.
    if (renderer_ != nullptr) locks.renderer = std::unique_lock<framework::RendererMutex>(renderer_->Mutex());
    locks.service = std::unique_lock<std::mutex>(mutex_);
    return locks;
}

uint32_t VRUserInterfaceImpl::InitUserInterface() {
    return Guarded(kUserInterfaceCategory, "InitUserInterface", [&] {
        if (initialized_.load()) return uint32_t(VRUserInterfaceError_AlreadyInitialized);
        const uint32_t result = InitSteps();
        // Any failing step is undone whole, so a later call starts again from nothing.
        if (result != VRUserInterfaceError_None) ReleaseEverything();
        return result;
    }, uint32_t(VRUserInterfaceError_RendererUnavailable));
}

uint32_t VRUserInterfaceImpl::InitSteps() {
    // The mode starts cleared on each initialisation; ReadForcedBounds may set it again below.
    boundsMode_.store(0);
    host_ = env_.rendering ? env_.rendering() : nullptr;
    if (host_ == nullptr) {
        SdkLog(kUserInterfaceCategory, LogLevel_Error, "%s", kMsgVrRendererNotInitialized);
        return VRUserInterfaceError_RendererUnavailable;
    }
    // 1 means the rendering service was initialised already: it is what calls us.
    if (host_->InitRendering() >= 3 || host_->Renderer() == nullptr) {
        SdkLog(kUserInterfaceCategory, LogLevel_Error, "%s", kMsgRendererInitFailed);
        return VRUserInterfaceError_RendererUnavailable;
    }
    renderer_ = host_->Renderer();
    HudContent& content = *this;
    // Both layers take this object as their HudContent, reached through the private base.
    hud_ = std::make_unique<HudLayer>(*renderer_, content);
    bounds_ = std::make_unique<BoundsLayer>(*renderer_, content);
    if (!hud_->IsUsable() || !bounds_->IsUsable()) {
        // If the HUD is usable, it was the bounds layer that failed, and that name goes into the
        // message.
        SdkLog(kUserInterfaceCategory, LogLevel_Error, kMsgLayerSetupFailed, "InitUserInterface",
               hud_->IsUsable() ? "bounds" : "HUD");
        return VRUserInterfaceError_RendererUnavailable;
    }
    // Refreshing and forcing the bounds come after the layers exist, since both work on bounds_.
    RefreshBounds();
    ReadForcedBounds();
    // Set before RegisterLayers, which refuses to run while initialized_ is false.
    initialized_.store(true);
    RegisterLayers();
    return VRUserInterfaceError_None;
}

void VRUserInterfaceImpl::ReadForcedBounds() {
    bool force = false;
    // Only a true force setting changes anything; with no settings store the defaults stay and
    // nothing is forced.
    float fadeDistance = kDefaultFadeDistanceMm;
    if (env_.settings == nullptr) return;
    env_.settings->GetBool(kKeyForceDrawBounds, &force);
    env_.settings->GetFloat(kKeyForcedBoundsFadeDistance, &fadeDistance);
    if (!force) return;
    SetBoundsForced(true, fadeDistance);
    // Forcing turns on both the hardware models and the wall.
    SetBoundsMode(kBoundsModeHardwareModels | kBoundsModeWall);
}

void VRUserInterfaceImpl::RegisterLayers() {
    Guarded(kUserInterfaceCategory, "RegisterLayers", [&] {
        if (!initialized_.load()) {
            SdkLog(kUserInterfaceCategory, LogLevel_Error, "%s", kMsgUiNotInitialized);
            return 0;
        }
        hud_->SetEnabled(true);
        bounds_->SetEnabled(true);
        // With no compositor the layers are enabled but stay unregistered until a later call.
        if (VRRenderingCompositor* compositor = host_->Compositor())
            compositor->SetOverlayLayers({hud_.get(), bounds_.get()});
        return 0;
    });
}

void VRUserInterfaceImpl::ShutdownUserInterface() {
    Guarded(kUserInterfaceCategory, "ShutdownUserInterface", [&] {
        if (!initialized_.load()) return 0;
        ReleaseEverything();
        return 0;
    });
}

void VRUserInterfaceImpl::ReleaseEverything() {
    // The compositor lets go of the layers before they go.
    if (host_ != nullptr)
        if (VRRenderingCompositor* compositor = host_->Compositor()) compositor->SetOverlayLayers({});
    hud_.reset();
    bounds_.reset();
    {
        // Textures and model resources go back to the renderer under both locks; with no renderer
        // they are only dropped from the registries.
        Locks locks = LockAll();
        for (uint32_t texture : textures_.TakeAll())
            if (renderer_ != nullptr) renderer_->RemoveTexture(texture);
        overlays_.clear();
        for (auto& [name, model] : models_)
            if (renderer_ != nullptr) ReleaseModelResources(*renderer_, &model);
        models_.clear();
    }
    // initialized_ is cleared last, after everything it stands for is gone.
    renderer_ = nullptr;
    host_.reset();
    initialized_.store(false);
}

void VRUserInterfaceImpl::SetBoundsForced(bool forced, float fadeDistanceMm) {
    // Stored even when there is no bounds layer yet; the layer follows only once it exists.
    // Unforcing also disables the bounds layer until RegisterLayers enables it again.
    boundsForced_.store(forced);
    forcedFadeDistanceMm_.store(fadeDistanceMm);
    if (bounds_ != nullptr) {
        bounds_->SetEnabled(forced);
        bounds_->SetFadeDistance(fadeDistanceMm);
    }
}

void VRUserInterfaceImpl::SetBoundsMode(uint32_t mode) { boundsMode_.store(mode); }

uint32_t VRUserInterfaceImpl::GetBoundsMode() { return boundsMode_.load(); }

void VRUserInterfaceImpl::UpdateBounds() {
    Guarded(kUserInterfaceCategory, "UpdateBounds", [&] {
        // The background process publishes the bounds from the settings it holds.
        if (env_.settings != nullptr) env_.settings->CommitSettings();
        SystemMessage request = MakeRequest(MsgUpdateBounds, kNoClientId);
        WritePayload<uint32_t>(request, 0);
        SystemMessage reply;
        // If the pipe call fails the cached polygon stays as it was.
        if (!CallSystemPipe(request, reply)) return 0;
        CheckReply(reply, MsgUpdateBounds);
        RefreshBounds();
        return 0;
    });
}

void VRUserInterfaceImpl::RefreshBounds() {
    if (bounds_ == nullptr) {
        SdkLog(kUserInterfaceCategory, LogLevel_Warning, "%s", kMsgBoundsLayerMissing);
        return;
    }
    // true lets the tracking service be created if there is none yet.
    IVRTracking* tracking = env_.tracking ? env_.tracking(true) : nullptr;
    float* points = nullptr;
    uint32_t count = 0;
    // On any failure the layer keeps its previous polygon.
    if (tracking == nullptr || tracking->GetBounds(&points, &count) != VRTrackingError_None) return;
    bounds_->SetBoundsPolygon(points, count);
    // The array came from GetBounds and is deleted here, so the layer must copy whatever it keeps.
    delete[] points;
}

void VRUserInterfaceImpl::VisibleOverlays(std::vector<OverlayDraw>* out) {
    std::lock_guard lock(mutex_);
    for (const auto& [name, overlay] : overlays_) {
        // Overlays that are hidden or have no texture yet are skipped.
        if ((overlay->flags.load() & kOverlayFlagVisible) == 0 || overlay->textureId == kInvalidId) continue;
        out->push_back({CornersOf(*overlay), overlay->textureId});
    }
}

void VRUserInterfaceImpl::VisibleModels(std::vector<ModelDraw>* out) {
    std::lock_guard lock(mutex_);
    for (const auto& [name, model] : models_) {
        // Records made only by a visibility or rigid-body call are not loaded and are skipped.
        if (!model.visible || !model.loaded) continue;
        out->push_back({model.rigidId, model.meshes});
    }
}

bool VRUserInterfaceImpl::RigidBodyPose(uint32_t rigidId, Pose* pose) {
    // false: drawing never creates the tracking service.
    IVRTracking* tracking = env_.tracking ? env_.tracking(false) : nullptr;
    return tracking != nullptr && tracking->GetPose(rigidId, pose, 0, true) == VRTrackingError_None;
}

bool VRUserInterfaceImpl::ViewMatrices(uint32_t view, float nearZ, float farZ, Matrix44* projection,
                                       Matrix44* headToEye) {
    // False once the host is released.
    return host_ != nullptr && host_->ViewMatrices(view, nearZ, farZ, projection, headToEye);
}

uint32_t VRUserInterfaceImpl::TextureReferences(uint32_t texture) {
    std::lock_guard lock(mutex_);
    return textures_.Count(texture);
}

uint32_t VRUserInterfaceImpl::OverlayTexture(const char* name) {
    std::lock_guard lock(mutex_);
    const OverlayRecord* overlay = FindOverlay(name);
    return overlay != nullptr ? overlay->textureId : kInvalidId;
}

}  // namespace qarnix
