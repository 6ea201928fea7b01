// VRTrackingImpl: the tracking service. Owns the sources and the fusion objects,
// hands out rigid body ids and answers pose queries. Used from one thread, except
// that pose queries only read its tables: the late latcher may ask for the head
// pose from its own thread while no rigid bodies or sources are added or removed.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "qarnix/tracking.h"
#include "system_link/shared_memory_segment.h"
#include "tracking/pose_math.h"
#include "tracking/tracking_system.h"
#include "tracking/tracking_systems_fusion.h"

namespace qarnix {

class IVRSettings;
class IVRRendering;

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

    std::map<uint32_t, Vec3> positionOffsets_;
    std::map<uint32_t, Quat> rotationOffsets_;
    uint32_t nextRigidId_ = 0;
    std::map<ETrackingSystem, std::unique_ptr<VRTrackingSystem>> systems_;
    std::map<uint32_t, ETrackingSystem> rigidSources_;
    std::map<uint32_t, FusedRigidBody> fusedRigidBodies_;
    SharedMemorySegment boundsMemory_;

    IVRSettings* settings_;
    RenderingProvider rendering_;
};

}  // namespace qarnix
