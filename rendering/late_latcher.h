// Late latching: while a frame's draws wait to execute, a worker keeps recomputing the
// distortion constants from the newest predicted head pose and writes them into the display
// driver's late-latch buffers, so the frame reads the freshest rotation.
//
// IVrLateLatcher holds the worker and the frame's data; VrDirectModeLateLatcher computes and
// uploads for the direct display configuration.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "rendering/head_pose_source.h"
#include "rendering/projection_quad.h"

namespace qarnix {

class VrDirectConfiguration;

// A pose a frame was rendered with: orientation (x, y, z, w), transform, render time stamp.
struct LatchRenderPose {
    float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float transform[16] = {};
    double timestamp = 0.0;
};

class IVrLateLatcher {
public:
    explicit IVrLateLatcher(VrDirectConfiguration& configuration);
    // Stops and joins the worker (at once, even while it waits).
    virtual ~IVrLateLatcher();
    IVrLateLatcher(const IVrLateLatcher&) = delete;
    IVrLateLatcher& operator=(const IVrLateLatcher&) = delete;

    virtual void Update(const LatchRenderPose& poseA, const LatchRenderPose& poseB, uint32_t horizonMs,
                        const ProjectionQuad* quads) = 0;
    virtual bool BindLatchedConstants(uint32_t shader) = 0;
    virtual bool BeginLatch() = 0;

    // Hands the worker this frame's poses, horizon and quads (kMaxViews) and starts it, after a
    // first Update on the calling thread: the frame's first latch then reads constants made
    // for this frame's render poses, without waiting for the worker to be scheduled.
    void Prepare(const LatchRenderPose& poseA, const LatchRenderPose& poseB, uint32_t horizonMs,
                 const ProjectionQuad* quads);
    // The worker goes back to sleep.
    void Stop();
    bool Active() const { return active_.load(); }

protected:
    // Derived classes start the worker once they are whole and stop it in their destructor,
    // so that it never calls Update on a half-built or half-destroyed object.
    void StartWorker();
    void StopWorker();

    VrDirectConfiguration& configuration_;

private:
    void Run();

    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> active_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<uint64_t> generation_{0};  // Prepare calls so far; changed under mutex_
    std::mutex updateMutex_;               // one Update at a time: Prepare's and the worker's
    LatchRenderPose poses_[2];        // guarded by mutex_
    uint32_t horizonMs_ = 0;          // guarded by mutex_
    ProjectionQuad quads_[kMaxViews] = {};  // guarded by mutex_
};

class VrDirectModeLateLatcher : public IVrLateLatcher {
public:
    // source: the newest head pose (the tracking service's in the product).
    VrDirectModeLateLatcher(VrDirectConfiguration& configuration, HeadPoseSource source);
    ~VrDirectModeLateLatcher() override;

    // Creates the late-latch objects: displays 0 and 1, or the single surface 2.
    bool Init(bool singleProjection, bool singleSurface);

    // Uploads when the head pose is newer than the one used last, or when the render poses
    // are not the ones used last: a new frame needs its own rotation deltas even while the
    // head pose stays the same. Without a head pose a new frame is uploaded as rendered (no
    // rotation delta, the render stamp as its source stamp).
    void Update(const LatchRenderPose& poseA, const LatchRenderPose& poseB, uint32_t horizonMs,
                const ProjectionQuad* quads) override;
    // Binds the latched buffers of the display being drawn to the blocks the binding names
    // point into ("<block>.<member>").
    bool BindLatchedConstants(uint32_t shader) override;
    bool BeginLatch() override;

    // Set by the compositor before drawing a display.
    void SetDisplayIndex(uint32_t index) { displayIndex_.store(index); }
    void SetPanorama(bool panorama) { panorama_.store(panorama); }
    void SetBindingNames(const char* constants, const char* inverseView);
    // Time stamp of the head pose the latest upload came from (0 before any); also what the
    // late-latch objects carry into the scan-out record.
    uint64_t LastPoseTimestamp() const { return lastPoseTimestamp_.load(); }
    // Uploads done so far (for tests and benchmarks).
    uint64_t Uploads() const { return uploads_.load(); }

    static constexpr uint32_t kConstantsSlot = 0;
    static constexpr uint32_t kInverseViewSlot = 1;

private:
    HeadPoseSource source_;
    std::atomic<bool> panorama_{false};
    bool singleProjection_ = false;
    bool singleSurface_ = false;
    std::atomic<uint32_t> displayIndex_{0};
    std::mutex namesMutex_;
    std::string constantsName_;
    std::string inverseViewName_;
    std::atomic<uint64_t> lastPoseTimestamp_{0};
    double lastRenderStamps_[2] = {-1.0, -1.0};  // of the render poses used last (Update's thread)
    std::atomic<uint64_t> uploads_{0};
};

}  // namespace qarnix
