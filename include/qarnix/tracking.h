// The pose model, the tracking enumerations and IVRTracking, the tracking service.
#pragma once

#include <cstdint>

#include "qarnix/qarnix_api.h"

namespace qarnix {

// State of one rigid body. Lengths in millimetres, times in milliseconds,
// quaternions x, y, z, w; Y is up.
struct Pose {
    float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float position[3] = {0.0f, 0.0f, 0.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};             // per second
    float acceleration[3] = {0.0f, 0.0f, 0.0f};         // per second squared
    float angularVelocity[3] = {0.0f, 0.0f, 0.0f};      // radians per millisecond
    float angularAcceleration[3] = {0.0f, 0.0f, 0.0f};  // radians per millisecond squared
    uint64_t timestamp = 0;
};

// One entry of a source's short pose history; IMU sources leave the linear fields zero.
struct PoseSample {
    uint64_t timestamp = 0;
    float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float position[3] = {0.0f, 0.0f, 0.0f};
    float angularVelocity[3] = {0.0f, 0.0f, 0.0f};
    float angularAcceleration[3] = {0.0f, 0.0f, 0.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float acceleration[3] = {0.0f, 0.0f, 0.0f};
};

inline constexpr uint32_t kMarkerNameSize = 256;

// One optical marker; a Lighthouse rigid body carries its tracker's serial number in `name`.
struct RigidBodyMarker {
    uint32_t trackerId = 0;
    int32_t markerId = 0;
    char name[kMarkerNameSize] = {};
    float position[3] = {0.0f, 0.0f, 0.0f};  // in the rigid body's frame, millimetres
};

enum ETrackingSystem : int32_t {
    TrackingSystem_PhaseSpace = 0,
    TrackingSystem_Yei = 1,
    TrackingSystem_Ite = 2,
    TrackingSystem_Lighthouse = 3,
};
inline constexpr int32_t kTrackingSystemCount = 4;

enum ETrackingFusion : int32_t {
    TrackingFusion_YeiPhaseSpace = 0,
    TrackingFusion_ItePhaseSpace = 1,
};

enum EVRTrackingError : int32_t {
    VRTrackingError_None = 0,
    VRTrackingError_AlreadyAdded = 1,
    VRTrackingError_UnknownSystem = 3,
    VRTrackingError_InvalidFusion = 4,
    VRTrackingError_InitFailed = 5,
    VRTrackingError_SystemNotFound = 6,
    VRTrackingError_AddRigidBodyFailed = 7,
    VRTrackingError_RemoveRigidBodyFailed = 8,
    VRTrackingError_RigidBodyNotFound = 9,
    VRTrackingError_PoseUnavailable = 10,
    VRTrackingError_Settings = 11,
    VRTrackingError_PipeFailed = 12,
    VRTrackingError_NoBounds = 13,
};

// Which sources the headset needs, as read from the settings.
struct TrackingSystemsUsage {
    bool ite = false;
    bool yei = false;
    bool phaseSpace = false;
    bool lighthouse = false;
    bool valid = false;       // the combination was recognised
    bool positional = false;  // the headset gets a position
};

enum E_YEI_FILTER : int32_t {
    YEI_FILTER_MADGWICK = 0,
    YEI_FILTER_MAHONE = 1,
    YEI_FILTER_HW_QCOMP = 2,
    YEI_FILTER_HW_QGRAD = 3,
    YEI_FILTER_HW_KALMAN = 4,
};

enum E_ITE_FILTER : int32_t {
    ITE_FILTER_MADGWICK = 0,
    ITE_FILTER_MAHONE = 1,
};

enum E_PHASE_SPACE_FILTER : int32_t {
    PHASE_SPACE_FILTER_NOOP = 0,
    PHASE_SPACE_FILTER_LERP = 1,
    PHASE_SPACE_FILTER_SPLINE = 2,
    PHASE_SPACE_FILTER_AVERAGE = 3,
};

// The tracking service: owns the sources, hands out rigid body ids (never reused)
// and answers pose queries. Call it from one thread.
class IVRTracking {
public:
    virtual ~IVRTracking() = default;
    virtual EVRTrackingError AddTrackingSystem(ETrackingSystem system, bool recordPoses) = 0;
    virtual EVRTrackingError RemoveTrackingSystem(ETrackingSystem system) = 0;
    virtual EVRTrackingError UpdateSystemSettings(ETrackingSystem system) = 0;
    virtual bool IsTrackingSystemConnected(ETrackingSystem system) = 0;
    virtual bool IsPoseValid(uint32_t rigidId) = 0;
    virtual EVRTrackingError AddRigidBody(ETrackingFusion kind, const RigidBodyMarker* markers,
                                          uint32_t markerCount, uint32_t* rigidId) = 0;
    virtual EVRTrackingError AddRigidBody(ETrackingSystem system, const RigidBodyMarker* markers,
                                          uint32_t markerCount, uint32_t* rigidId) = 0;
    virtual EVRTrackingError RemoveRigidBody(uint32_t rigidId) = 0;
    virtual EVRTrackingError SetRigidSettings(uint32_t rigidId, const char* settingsJson) = 0;
    virtual EVRTrackingError GetPose(uint32_t rigidId, Pose* pose, uint32_t predictionMs, bool raw) = 0;
    virtual void SetRigidBodyFilter(bool enabled, const uint32_t* rigidIds, uint32_t count) = 0;
    virtual float GetAverageProcessingTime(ETrackingSystem system) = 0;
    virtual EVRTrackingError SetGroundTruth(uint32_t rigidId, const Pose* truth, bool yawOnly) = 0;
    virtual EVRTrackingError ApplyRigidGroundTruth(uint32_t rigidId, Pose* pose) = 0;
    virtual EVRTrackingError SetHmdRigidId(uint32_t rigidId) = 0;
    virtual EVRTrackingError GetHmdRigidId(uint32_t* rigidId) = 0;
    virtual EVRTrackingError GetHmdPose(Pose* pose, uint32_t predictionMs, bool raw) = 0;
    // On success *points holds count x/z pairs (millimetres); release it with delete[].
    virtual EVRTrackingError GetBounds(float** points, uint32_t* count) = 0;
    virtual void RemoveAllTrackingSystems() = 0;
    virtual EVRTrackingError SetHmdTrackingState(bool valid) = 0;
    virtual uint32_t GetPhaseSpaceCameraCount() = 0;
    virtual bool GetPhaseSpaceCameraPose(uint32_t index, Pose* pose, bool* hasRfid) = 0;
    virtual void UpdateTrackingSystems() = 0;
};

}  // namespace qarnix
