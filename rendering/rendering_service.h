// VRRenderingImpl2: the rendering service.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <ctime>

#include "qarnix/rendering.h"
#include "rendering/compositor_choice.h"
#include "rendering/display_configuration.h"
#include "rendering/distortion_mesh_buffers.h"
#include "system_link/system_message.h"
#include "rendering/fade_state.h"
#include "rendering/head_pose_source.h"
#include "rendering/hmd_model.h"
#include "rendering/profiling_service_link.h"
#include "rendering/projection_quad.h"
#include "rendering/screen_capture.h"
#include "rendering/view_matrices.h"

namespace qarnix {

class IVRSettings;
class VRRendererApp;
class VRRenderingCompositor;
class DistortionMesh;
class FrameResources;
class ClientTextureInterop;
class SharedFences;

// What the service reads time from and how it waits; tests inject their own.
struct RenderingClock {
    std::function<double()> nowS;                  // monotonic seconds
    std::function<void(double ms)> sleepMs;
    std::function<std::tm()> localTime;            // for capture file names
    static RenderingClock System();
};

// What the service calls outside itself that lives above it (the user interface service, the
// profiler); the entry points connect them, each may stay empty.
struct RenderingHooks {
    // The user interface's overlays: started after Init, stopped at Shutdown, restarted with a
    // new compositor (they register their layers with it).
    std::function<void(VRRenderingCompositor*)> startUserInterface;
    std::function<void()> stopUserInterface;
    std::function<void(VRRenderingCompositor*)> restartUserInterface;
    // The application's profiler markers (4 and 5 around Submit).
    std::function<void(int32_t marker)> recordMarker;
    // The profiling service the compositors report to, null while the application has none.
    ProfilingServiceSource profiler;
    // The newest head pose the direct compositors latch (the tracking service's).
    HeadPoseSource headPose;
};

// Makes the compositor of a kind instead of the family's classes (tests of the service's own steps).
using CompositorFactory =
    std::function<std::unique_ptr<VRRenderingCompositor>(CompositorKind kind, float ipdMm, VRRendererApp& app)>;

// Where the service finds what lies outside it.
struct RenderingEnvironment {
    IVRSettings* settings = nullptr;     // the main store ("Rendering/...", "Qarnix/...")
    IVRSettings* hmdSettings = nullptr;  // "Name"
    IVRSettings* lensMap = nullptr;      // headset name to lens family
    std::string sdkDirectory;            // ends in '/'
    RenderingClock clock = RenderingClock::System();
    RenderingHooks hooks;
    CompositorFactory makeCompositor;  // empty: MakeCompositor
};

class VRRenderingImpl2 : public IVRRendering {
public:
    explicit VRRenderingImpl2(RenderingEnvironment environment);
    // The main store and the library's HMD and lens map stores; a null store keeps the defaults.
    explicit VRRenderingImpl2(IVRSettings* settings);
    ~VRRenderingImpl2() override;
    VRRenderingImpl2(const VRRenderingImpl2&) = delete;
    VRRenderingImpl2& operator=(const VRRenderingImpl2&) = delete;

    uint32_t Init(uint32_t flags) override;
    void Shutdown() override;
    uint32_t GetVisibleAreaMesh(uint32_t view, AreaMesh* mesh) override;
    uint32_t GetHiddenAreaMesh(uint32_t view, AreaMesh* mesh) override;
    void GetRecommendedRenderTargetSize(uint32_t view, uint32_t* width, uint32_t* height) override;
    Matrix44 GetProjectionMatrix(uint32_t view, float nearZ, float farZ, uint32_t convention) override;
    void GetViewBounds(uint32_t view, float* left, float* right, float* top, float* bottom) override;
    Matrix44 GetEyeToHeadTransform(uint32_t view) override;
    Matrix44 GetHeadToEyeTransform(uint32_t view) override;
    uint32_t Submit(const FrameSubmission& submission) override;
    uint32_t Present() override;
    bool ShowMainWindow() override;
    bool HideMainWindow() override;
    void SetTrackingValid(bool valid) override;
    uint32_t GetDisplaySpecs(DisplaySpecs* specs) override;
    uint32_t GetRenderParameters(RenderParameters* parameters) override;
    uint32_t CreateSharedFence(uint32_t* fenceId) override;
    uint32_t DestroySharedFence(uint32_t fenceId) override;
    uint32_t GetSharedFence(uint32_t fenceId, IVRSharedFence** fence, uint64_t* valueToSignal) override;
    void ResetRendering(bool simulatorDefaults) override;
    void RequestScreenCapture() override;
    bool PollScreenCaptureEvent(void* buffer, uint32_t size) override;
    void GetScreenCapture(void* buffer, uint64_t size) override;
    void GetScreenCaptureSize(uint64_t* size) override;
    void SetScreenCaptureMode(uint32_t source, uint32_t output) override;
    uint32_t SetScreenCapturePath(const char* prefix) override;
    void SetNeckModel(float x, float y, float z) override;
    void RecreateCompositor() override;

    // For tests and tools.
    void NeckModel(float out[3]) const;
    float FadeDirection() const { return fade_.Direction(); }
    float FadeAmount() const { return fade_.Amount(); }
    void SetClock(const RenderingClock& clock);
    bool IsInitialized() const { return initialized_; }
    HmdSpec Model() const { return hmdSpec_; }
    uint32_t DisplayMode() const { return displayMode_; }
    VRRenderingCompositor* Compositor() { return compositor_.get(); }
    VRRendererApp* RendererApp() { return app_.get(); }

private:
    uint32_t InitSteps(uint32_t flags);
    uint32_t IdentifyHmd();
    void RequestDisplays(HmdInfoRecord* info);
    bool ValidView(uint32_t view) const;
    bool ValidGeometry(uint32_t view, ViewGeometry* geometry) const;  // logs a bad view
    uint32_t ViewCount() const;
    void FadeOut();
    void ReleaseAll();  // everything Init made, compositor first
    void CaptureStep();
    void MirrorStep();
    uint32_t IpdStep();
    void ReadFadeSettings();
    bool ReadIpd(float* ipd);
    void ProfilerMarker(int32_t marker);
    // The compositor's side (rendering_service_compositor.cpp): choice, hand-over of the mesh
    // buffers and the frame resources, frame flags, eye table.
    bool CreateCompositor();
    BeamRacingSettings CompositorSettings() const;
    std::unique_ptr<DistortionMesh> CreateDistortionMesh();
    void SyncMeshQuads();
    void ResetFrameResources();
    void GiveMeshBuffers();
    void DropMeshBuffers();
    void ApplyYawFlags(VRRenderingCompositor& compositor);
    void SetFadeFlag(float amount);
    void SetPanoramaFlags(bool panorama, bool stereo);
    void SetCompositorIpd(float ipd);
    void RunCompositorFrame();
    bool DrawCompositorView(uint32_t source, uint32_t target);
    bool RecommendedSize(uint32_t view, uint32_t* width, uint32_t* height);
    bool ReadRenderParameters(RenderParameters* parameters) const;
    // The view's geometry from the compositor's eye table; false without a compositor or for a
    // view it does not have.
    bool Geometry(uint32_t view, ViewGeometry* geometry) const;
    // Swaps the compositor the view queries see; the one replaced is destroyed by the caller,
    // outside the lock (its threads may be asking).
    std::unique_ptr<VRRenderingCompositor> ReplaceCompositor(std::unique_ptr<VRRenderingCompositor> compositor);

    RenderingEnvironment env_;
    // The compositors' profiler calls to the profiling service; outlives the compositor.
    std::unique_ptr<ProfilingServiceLink> profilerLink_;
    bool initialized_ = false;
    float ipdMm_ = 63.5f;
    mutable std::mutex neckMutex_;  // the eye transforms may be read off the application thread
    float neckModel_[3] = {0.0f, 0.0f, 0.0f};
    FadeState fade_;
    bool firstFrame_ = true;
    ScreenCapture capture_;
    uint32_t captureTarget_ = 0xFFFFFFFFu;
    HmdSpec hmdSpec_ = HmdSpec_Unknown;
    uint32_t displayMode_ = 0;
    uint32_t flags_ = 0;
    DisplayConfiguration displayConfiguration_;
    std::unique_ptr<VRRendererApp> app_;
    std::unique_ptr<SharedFences> fences_;
    std::unique_ptr<ClientTextureInterop> interop_;
    std::unique_ptr<DistortionMesh> mesh_;
    // The view queries (render parameters, sizes, matrices) may come from other threads: the
    // user interface's layers ask while the compositor's thread draws them. They read the
    // compositor pointer, its eye table and the render parameters under viewMutex_; the
    // application thread changes those under it. A leaf lock: nothing is taken while it is held.
    mutable std::mutex viewMutex_;
    std::unique_ptr<VRRenderingCompositor> compositor_;
    std::unique_ptr<FrameResources> frames_;
    DistortionMeshBuffers meshBuffers_{};  // the compositor's current buffers point here
    ProjectionQuad meshQuads_[kMaxViews] = {};
};

}  // namespace qarnix
