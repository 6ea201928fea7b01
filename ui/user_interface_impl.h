// VRUserInterfaceImpl: the user interface service. Keeps the overlay records and the textures
// they show, the hardware models, the bounds mode and the two layers (HUD, bounds wall) that it
// hands to the compositor; the compositor draws them on its own thread.
//
// Locks: an operation that touches the renderer takes the renderer application's mutex first,
// then the service's mutex (the compositor holds the renderer's mutex while the layers read
// the service).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "framework/renderer.h"
#include "qarnix/settings.h"
#include "qarnix/tracking.h"
#include "qarnix/user_interface.h"
#include "ui/bounds_layer.h"
#include "ui/hardware_model.h"
#include "ui/hud_content.h"
#include "ui/hud_layer.h"
#include "ui/rendering_host.h"
#include "ui/texture_registry.h"

namespace qarnix {

// Where the service finds what lies outside it; sdk/services.cpp fills it, tests bring their own.
struct UserInterfaceEnvironment {
    IVRSettings* settings = nullptr;  // the main store
    // The rendering service, at initialisation; null when there is none.
    std::function<std::unique_ptr<UserInterfaceRenderingHost>()> rendering;
    // The tracking service; with create false only an existing one (null otherwise).
    std::function<IVRTracking*(bool create)> tracking;
    std::string sdkDirectory;  // ends in '/'
};

// An overlay's record: the application's part, then the runtime's.
struct OverlayRecord : VROverlay {
    uint32_t textureId = framework::kInvalidId;
    bool textureCreated = false;  // the texture is the overlay's own, made by SetOverlayTexture
    uint32_t textureWidth = 0;
    uint32_t textureHeight = 0;
};

class VRUserInterfaceImpl : public IVRUserInterface, private HudContent {
public:
    explicit VRUserInterfaceImpl(UserInterfaceEnvironment environment);
    ~VRUserInterfaceImpl() override;
    VRUserInterfaceImpl(const VRUserInterfaceImpl&) = delete;
    VRUserInterfaceImpl& operator=(const VRUserInterfaceImpl&) = delete;

    uint32_t CreateOverlay(const char* name, VROverlay** handle) override;
    uint32_t GetOverlayHandle(const char* name, VROverlay** handle) override;
    uint32_t DestroyOverlay(const char* name) override;
    uint32_t SetOverlayVisible(const char* name, bool visible) override;
    uint32_t SetOverlayTexture(const char* name, const uint32_t* pixels, uint64_t width, uint32_t height,
                               uint32_t format, uint32_t* textureId) override;
    uint32_t SetOverlayTextureFromFile(const char* name, const char* path) override;
    uint32_t SetOverlayImage(const char* name, const void* pixels, uint32_t width, uint32_t height,
                             uint32_t format) override;
    bool IntersectOverlay(const float origin[3], const float direction[3], const float* maxDistance, const char* name,
                          float hit[2], float* distance) override;
    void SetBoundsForced(bool forced, float fadeDistanceMm) override;
    uint32_t LoadHardwareModel(const char* name, uint32_t rigidId) override;
    uint32_t SetHardwareModelRigidBody(const char* name, uint32_t rigidId) override;
    uint32_t ReloadHardwareModel(const char* name, uint32_t rigidId) override;
    uint32_t UnloadHardwareModel(const char* name) override;
    uint32_t SetHardwareModelVisible(const char* name, bool visible) override;
    void SetBoundsMode(uint32_t mode) override;
    uint32_t GetBoundsMode() override;
    void UpdateBounds() override;

    // Called by the rendering service: once its renderer is set up, at its shut-down, and
    // whenever it replaces its compositor.
    uint32_t InitUserInterface();
    void ShutdownUserInterface();
    void RegisterLayers();

    // For tests and tools.
    bool IsInitialized() const { return initialized_.load(); }
    bool BoundsForced() const { return boundsForced_.load(); }
    float ForcedFadeDistance() const { return forcedFadeDistanceMm_.load(); }
    HudLayer* Hud() { return hud_.get(); }
    BoundsLayer* Bounds() { return bounds_.get(); }
    framework::Renderer* Renderer() { return renderer_; }
    uint32_t TextureReferences(uint32_t texture);
    uint32_t OverlayTexture(const char* name);

private:
    // HudContent, for the layers on the compositor's thread.
    uint32_t BoundsMode() override { return boundsMode_.load(); }
    void VisibleOverlays(std::vector<OverlayDraw>* out) override;
    void VisibleModels(std::vector<ModelDraw>* out) override;
    bool RigidBodyPose(uint32_t rigidId, Pose* pose) override;
    bool ViewMatrices(uint32_t view, float nearZ, float farZ, Matrix44* projection, Matrix44* headToEye) override;

    // The renderer's mutex (if there is a renderer), then the service's.
    struct Locks {
        std::unique_lock<framework::RendererMutex> renderer;
        std::unique_lock<std::mutex> service;
    };
    Locks LockAll();

    uint32_t InitSteps();
    void RefreshBounds();
    void ReadForcedBounds();
    OverlayRecord* FindOverlay(const char* name);
    // With LockAll held: the overlay lets go of its texture (removed when no one else shows it),
    // then takes `texture` (all ones: none).
    void InstallTexture(OverlayRecord& overlay, uint32_t texture, bool created);
    void ReleaseTexture(uint32_t texture);
    uint32_t LoadModel(const char* name, uint32_t rigidId, bool replace);
    void ReleaseEverything();

    UserInterfaceEnvironment env_;
    std::atomic<bool> initialized_{false};
    std::atomic<bool> boundsForced_{false};
    std::atomic<float> forcedFadeDistanceMm_{kDefaultFadeDistanceMm};
    std::atomic<uint32_t> boundsMode_{0};

    std::unique_ptr<UserInterfaceRenderingHost> host_;
    framework::Renderer* renderer_ = nullptr;
    std::unique_ptr<HudLayer> hud_;
    std::unique_ptr<BoundsLayer> bounds_;

    std::mutex mutex_;  // the registries below
    std::map<std::string, std::unique_ptr<OverlayRecord>> overlays_;
    TextureRegistry textures_;
    std::map<std::string, HardwareModel> models_;
};

}  // namespace qarnix
