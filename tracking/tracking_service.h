// VRTrackingImpl: the tracking service. Owns the sources and the fusion objects,
// hands out rigid body ids and answers pose queries. Used from one thread, except
// pose queries: any number of threads (the application's, the compositor's, the late
// latcher's) may ask for poses at once, while no rigid bodies or sources are added or
// removed. A pose query takes no lock of the service, allocates nothing and never waits
// on the background process; ground-truth offsets may change meanwhile (never torn).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "qarnix/tracking.h"
#include "system_link/shared_memory_segment.h"
#include "tracking/pose_math.h"
#include "tracking/seq_locked.h"
#include "tracking/tracking_system.h"
#include "tracking/tracking_state_reporter.h"
#include "tracking/tracking_systems_fusion.h"

namespace qarnix {

class IVRSettings;
class IVRRendering;
class VRSettingsImpl;

// How the service reaches the rendering service (created on demand by the
// registry); may return null, and the service then skips the hand-over.
using RenderingProvider = std::function<IVRRendering*()>;

class VRTrackingImpl : public IVRTracking {
public:
    VRTrackingImpl(IVRSettings* settings, RenderingProvider rendering);
    ~VRTrackingImpl() override;
    VRTrackingImpl(const VRTrackingImpl&) = delete;
    VRTrackingImpl& operator=(const VRTrackingImpl&) = delete;

    EVRTrackingError AddTrackingSystem(ETrackingSystem system, bool recordPoses) override;
    EVRTrackingError RemoveTrackingSystem(ETrackingSystem system) override;
    EVRTrackingError UpdateSystemSettings(ETrackingSystem system) override;
    bool IsTrackingSystemConnected(ETrackingSystem system) override;
    bool IsPoseValid(uint32_t rigidId) override;
    EVRTrackingError AddRigidBody(ETrackingFusion kind, const RigidBodyMarker* markers, uint32_t markerCount,
                                  uint32_t* rigidId) override;
    EVRTrackingError AddRigidBody(ETrackingSystem system, const RigidBodyMarker* markers, uint32_t markerCount,
                                  uint32_t* rigidId) override;
    EVRTrackingError RemoveRigidBody(uint32_t rigidId) override;
    EVRTrackingError SetRigidSettings(uint32_t rigidId, const char* settingsJson) override;
    EVRTrackingError GetPose(uint32_t rigidId, Pose* pose, uint32_t predictionMs, bool raw) override;
    void SetRigidBodyFilter(bool enabled, const uint32_t* rigidIds, uint32_t count) override;
    float GetAverageProcessingTime(ETrackingSystem system) override;
    EVRTrackingError SetGroundTruth(uint32_t rigidId, const Pose* truth, bool yawOnly) override;
    EVRTrackingError ApplyRigidGroundTruth(uint32_t rigidId, Pose* pose) override;
    EVRTrackingError SetHmdRigidId(uint32_t rigidId) override;
    EVRTrackingError GetHmdRigidId(uint32_t* rigidId) override;
    EVRTrackingError GetHmdPose(Pose* pose, uint32_t predictionMs, bool raw) override;
    EVRTrackingError GetBounds(float** points, uint32_t* count) override;
    void RemoveAllTrackingSystems() override;
    EVRTrackingError SetHmdTrackingState(bool valid) override;
    uint32_t GetPhaseSpaceCameraCount() override;
    bool GetPhaseSpaceCameraPose(uint32_t index, Pose* pose, bool* hasRfid) override;
    void UpdateTrackingSystems() override;

    // The source of a system; null when it is not added.
    VRTrackingSystem* System(ETrackingSystem system) const;
    // Sends the headset's tracking state as pose queries find it.
    const TrackingStateReporter& StateReporter() const { return stateReporter_; }

private:
    struct FusedRigidBody {
        std::unique_ptr<VRTrackingSystemsFusion> fusion;  // null once a spanned source is gone
        std::vector<ETrackingSystem> systems;
    };

    EVRTrackingError AddTrackingSystemUnguarded(ETrackingSystem system, bool recordPoses);
    EVRTrackingError AddFusedRigidBody(ETrackingFusion kind, const RigidBodyMarker* markers, uint32_t markerCount,
                                       uint32_t* rigidId);
    EVRTrackingError AddSingleRigidBody(ETrackingSystem system, const RigidBodyMarker* markers,
                                        uint32_t markerCount, uint32_t* rigidId);
    EVRTrackingError RemoveRigidBodyUnguarded(uint32_t rigidId);
    EVRTrackingError GetPoseUnguarded(uint32_t rigidId, Pose& pose, uint32_t predictionMs, bool raw);
    EVRTrackingError SetHmdRigidIdUnguarded(uint32_t rigidId);
    EVRTrackingError GetBoundsUnguarded(float** points, uint32_t* count);
    bool IsKnownRigidBody(uint32_t rigidId) const;
    // Hands out the next id with identity offsets and logs that it was created.
    uint32_t TakeNextRigidId(uint32_t* rigidId);
    void ApplyOffsets(uint32_t rigidId, Pose& pose) const;
    void ReportHmdTrackingState(uint32_t rigidId, bool valid);
    // "Tracking/HmdRigidId" (negative: none), read again only after the settings changed.
    int32_t HmdRigidId() const;
    int32_t ReadHmdRigidId() const;
    bool SendHmdTrackingState(bool valid);

    // The ground-truth offsets of a rigid body, written by the application's thread and read
    // by pose queries on any thread.
    struct GroundTruthOffsets {
        Quat rotation;
        Vec3 position;
    };
    std::map<uint32_t, SeqLocked<GroundTruthOffsets>> offsets_;
    uint32_t nextRigidId_ = 0;
    std::map<ETrackingSystem, std::unique_ptr<VRTrackingSystem>> systems_;
    std::map<uint32_t, ETrackingSystem> rigidSources_;
    std::map<uint32_t, FusedRigidBody> fusedRigidBodies_;
    SharedMemorySegment boundsMemory_;

    IVRSettings* settings_;
    VRSettingsImpl* settingsStore_;  // the same store when it counts its changes, else null
    // The settings generation (high half) and the headset rigid id (low half) read at it.
    mutable std::atomic<uint64_t> hmdRigidId_;
    RenderingProvider rendering_;
    TrackingStateReporter stateReporter_;
};

}  // namespace qarnix
