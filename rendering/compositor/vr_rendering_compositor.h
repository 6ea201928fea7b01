// VRRenderingCompositor: turns the application's latest frame into the images on the
// headset's displays. The family has three layers: projection layout (VRSingleProjCompositor,
// VRDualProjCompositor), display arrangement (DD_: one surface per eye, TD_: one surface with
// both eyes side by side, drawn in one instanced pass) and display mode (…Direct: own render
// thread paced by the displays; …Extended: drawn in RunFrame on the application's thread).
//
// Locks: the renderer application's mutex is always taken before the compositor's mutex
// (Mutex()), and a frame slot of the frame resources before both. The frame-done flag of
// the direct classes has a mutex of its own. Both the renderer's mutex and Mutex() are fair:
// the render thread takes them again the moment it lets go, and a thread waiting to set a
// flag or submit gets in before its next hold.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "framework/fair_mutex.h"
#include "rendering/compositor/compositor_context.h"
#include "rendering/compositor/distortion_constants.h"
#include "rendering/compositor/distortion_draw.h"
#include "rendering/compositor/overlay_targets.h"
#include "rendering/distortion_mesh_buffers.h"
#include "rendering/frame_record.h"
#include "rendering/late_latcher.h"
#include "rendering/late_scheduler.h"

namespace qarnix {

class FrameResources;
class VROverlayLayer;

// One view's entry of the eye table, rewritten by SetIpd.
struct EyeTableEntry {
    uint32_t width = 0;  // eye texture size
    uint32_t height = 0;
    float xOffset = 0.0f;  // millimetres: −IPD/2 left eye, +IPD/2 right eye
    float axis[3] = {0.0f, 1.0f, 0.0f};
    float reserved = 0.0f;
    float yaw = 0.0f;  // radians: the plane's yaw, negated for the left eye
    float verticalFov = 0.0f;
};

// Written by the rendering service under the compositor's mutex, read by the drawing code.
struct FrameFlags {
    float fadeAmount = 0.0f;  // 0 visible … 1 black
    uint8_t panorama = 0;
    uint8_t stereoPanorama = 0;
};

// DrawView source selectors.
inline constexpr uint32_t kDrawViewLeftImage = 0;     // the left eye's front image ("Base")
inline constexpr uint32_t kDrawViewRightImage = 1;    // the right eye's front image ("Base")
inline constexpr uint32_t kDrawViewSideBySide = 2;    // both, left half and right half ("BaseLeft", "BaseRight")

class VRRenderingCompositor {
public:
    virtual ~VRRenderingCompositor();
    VRRenderingCompositor(const VRRenderingCompositor&) = delete;
    VRRenderingCompositor& operator=(const VRRenderingCompositor&) = delete;

    // Extended: composites and presents one frame. Direct: blocks until the render thread has
    // finished a frame (it never returns while there are no mesh buffers).
    virtual void RunFrame() = 0;
    // Writes the layout's default render parameters.
    virtual void ResetRenderParameters() = 0;
    virtual void UpdateProjectionQuads() = 0;
    virtual void GetRecommendedRenderTargetSize(uint32_t view, uint32_t* width, uint32_t* height) = 0;
    // Recomputes the per-view eye table for the IPD in millimetres.
    virtual void SetIpd(float ipdMm) = 0;
    // Draws a flat preview of the current frame into a render target (see the source selectors
    // above; in panorama mode every selector shows the panorama side by side). False when
    // nothing was drawn.
    virtual bool DrawView(uint32_t source, uint32_t renderTarget) = 0;

    // --- Set by the rendering service -------------------------------------------------------
    // Guards the frame resources pointer, the mesh buffers and the frame flags. Taken after the
    // renderer application's mutex when both are held.
    framework::FairMutex& Mutex() { return mutex_; }
    // The three below: with Mutex() held.
    void SetFrameResources(FrameResources* frames) { frames_ = frames; }
    // Copies the record; null drops the mesh (nothing is drawn until new buffers come).
    void SetMeshBuffers(const DistortionMeshBuffers* buffers);
    FrameFlags& Flags() { return flags_; }
    // These take Mutex() themselves.
    void SetFadeAmount(float fadeAmount);
    void SetPanorama(bool panorama, bool stereo);

    void SetVerboseLog(int32_t level) { verboseLog_ = level; }
    int32_t VerboseLog() const { return verboseLog_; }
    const ProjectionQuad* ProjectionQuads() const { return quads_; }
    const EyeTableEntry& EyeTable(uint32_t view) const { return eyeTable_[view % kMaxViews]; }
    // Replaces the overlay layers (the user-interface service's), drawn in this order.
    void SetOverlayLayers(std::vector<VROverlayLayer*> layers);

    // The overlay target of a view (all ones before the first frame).
    uint32_t OverlayTarget(uint32_t view) const;

    // Direct classes: with late latching off the frames are drawn with the constants of their
    // render poses, without the latcher's updates (benchmarks compare both). On by default.
    void SetLateLatching(bool on) { lateLatching_ = on; }
    // Direct classes' missed client frames so far.
    uint64_t MissedClientFrames() const { return scheduler_.MissedClientFrames(); }

    // False after a failed construction: such a compositor never draws.
    bool IsOperational() const { return operational_; }
    uint32_t PlanesPerEye() const { return planes_; }
    bool DrawsOneSurface() const { return oneSurface_; }

protected:
    VRRenderingCompositor(const CompositorContext& context, uint32_t planes, bool oneSurface);
    // A compositor of its own making (the service's tests): nothing of the family's drawing.
    VRRenderingCompositor();

    RenderParameters& Parameters() const;

    // Layout operations shared by both projection layouts.
    void WriteRenderParameters(const RenderParameters& defaults);
    void ComputeProjectionQuads();
    void RecommendedSize(uint32_t view, uint32_t* width, uint32_t* height) const;
    void ComputeEyeTable(float ipdMm);
    bool DrawPreview(uint32_t source, uint32_t renderTarget);

    // The display indices this arrangement presents: 0 and 1, or 2.
    std::vector<uint32_t> Displays() const;
    // Overlay hand-off, between the overlay markers. Renderer mutex held.
    void HandOffOverlays(const FrameRecord& frame);
    // Unrotated distortion constants of the display into its constants buffer.
    ConstantsRange WriteUnrotatedConstants(uint32_t display);
    // Draws one display's surface from the frame. Renderer and compositor mutexes held.
    // latched, when bound, gives late-latched constants instead of the two ranges.
    bool DrawDisplay(uint32_t display, uint32_t target, const FrameRecord& frame, const ConstantsRange& constants,
                     const ConstantsRange& inverseView, const LatchedConstants& latched = {}, DrawBand band = {});
    // The inverse view matrix buffer for panorama passes with the given head orientation.
    ConstantsRange WriteInverseView(const float orientation[4]);

    // Extended classes' RunFrame: composite and present the latest frame on this thread.
    void CompositeAndPresent();

    // Direct classes: checks the mode, creates the late-latch objects and starts the render
    // thread; false (with the error logged) leaves a compositor that never draws.
    bool StartRenderThread(bool singleProjection);
    void StopRenderThread();
    // Direct classes' RunFrame: waits until the render thread has finished a frame.
    void WaitForFinishedFrame();

    void Mark(uint32_t marker);
    void LogError(const char* message) const;
    const char* LogCategory() const;

    CompositorContext context_;
    const uint32_t planes_;
    const bool oneSurface_;
    bool operational_ = true;

    framework::FairMutex mutex_;  // guards the members below
    FrameResources* frames_ = nullptr;
    std::optional<DistortionMeshBuffers> mesh_;
    FrameFlags flags_;
    FrameRecord latestFrame_;  // the frame drawn last, for previews

    std::atomic<int32_t> verboseLog_{0};
    ProjectionQuad quads_[kMaxViews] = {};  // the distortion mesh keeps a copy
    EyeTableEntry eyeTable_[kMaxViews];

private:
    void RenderThreadMain();
    uint32_t ChooseMasterDisplay();
    bool PauseUnlessStopped(uint32_t ms);
    bool WriteLatchedConstants(const FrameRecord& frame);
    void PrepareLatch(const FrameRecord& frame, double periodMs);
    bool DrawLatched(uint32_t display, uint32_t target, const FrameRecord& frame, bool latching);
    void CheckMissedVSyncs(uint32_t master, double periodMs, uint64_t* previousVBlankTicks);
    void FinishFrame();

    std::mutex layerMutex_;
    std::vector<VROverlayLayer*> layers_;
    std::unique_ptr<DistortionPrograms> programs_;
    std::unique_ptr<OverlayTargets> overlays_;
    uint32_t constants_[3] = {framework::kInvalidId, framework::kInvalidId, framework::kInvalidId};  // per display
    uint32_t inverseView_ = framework::kInvalidId;
    DistortionPlaneConstants written_[3][4] = {};  // what each constants buffer holds
    float writtenInverseView_[16] = {};

    // Direct classes.
    std::unique_ptr<VrDirectModeLateLatcher> latcher_;
    VrLateScheduler scheduler_;
    std::atomic<bool> lateLatching_{true};
    std::thread renderThread_;
    std::atomic<bool> stop_{false};
    std::mutex stopMutex_;  // with stopSignal_, wakes the render thread's pauses
    std::condition_variable stopSignal_;
    std::mutex frameMutex_;  // the frame-done flag
    std::condition_variable frameDoneSignal_;
    bool frameDone_ = false;
    uint32_t backBuffer_ = 0;  // render thread only
};

}  // namespace qarnix
