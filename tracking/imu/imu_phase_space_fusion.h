// ImuPhaseSpaceFusion: the pose of a rigid body tracked by an inertial source
// and the PhaseSpace optical source together.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "qarnix/tracking.h"
#include "tracking/tracking_system.h"
#include "tracking/tracking_systems_fusion.h"

namespace qarnix {

class IVRSettings;

// Version 1 takes the optical pose and steers the optical rotation smoothing by
// how fast the head turns; version 2 takes the inertial orientation, corrects its
// yaw drift from the optical one and smooths the optical position with a dead band.
class ImuPhaseSpaceFusion final : public VRTrackingSystemsFusion {
public:
    // The sources and the settings are not owned and must outlive the fusion.
    // Reads "Tracking/Fusion/Version" once; the tuning keys are read at every pose.
    ImuPhaseSpaceFusion(uint32_t rigidId, VRTrackingSystem* imu, VRTrackingSystem* phaseSpace,
                        IVRSettings* settings);
    ~ImuPhaseSpaceFusion() override = default;
    ImuPhaseSpaceFusion(const ImuPhaseSpaceFusion&) = delete;
    ImuPhaseSpaceFusion& operator=(const ImuPhaseSpaceFusion&) = delete;

    bool GetPose(Pose& pose) override;

    int32_t Version() const { return version_; }
    // The version-2 yaw drift threshold in degrees, for diagnostics and tests.
    float YawThreshold() const;

private:
    bool StepVersion1(Pose& pose);
    bool StepVersion2(Pose& pose);
    void FetchHistories();

    uint32_t rigidId_;
    int64_t clockOffset_ = 0;  // newest inertial minus newest optical timestamp, ms
    uint64_t lastImuTimestamp_ = 0;
    VRTrackingSystem* imu_;
    VRTrackingSystem* phaseSpace_;
    IVRSettings* settings_;
    std::vector<PoseSample> imuHistory_;
    std::vector<PoseSample> opticalHistory_;
    Pose lastOutput_;
    bool positionSeeded_ = false;  // version 2: the last output holds an optical position
    float smoothingFactor_ = -1.0f;  // negative: take the configured factor at the next step
    mutable std::mutex mutex_;
    int32_t version_;
    float yawThreshold_;
    float yawThresholdReset_;
    float yawThresholdCeiling_;
};

}  // namespace qarnix
