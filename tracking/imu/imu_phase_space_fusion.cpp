// The two fusion algorithms of an inertial source with the PhaseSpace source.
#include "tracking/imu/imu_phase_space_fusion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/report.h"
#include "qarnix/settings.h"
#include "qarnix/types.h"
#include "core/log.h"
#include "tracking/imu/fusion_math.h"

namespace qarnix {

namespace {

constexpr const char* kLogCategory = "Fusion";
constexpr const char* kMsgInvalidVersion = "Invalid fusion version.";
constexpr const char* kMsgOutOfSync = "Fusion: systems are out of sync by over 1ms!";

constexpr const char* kKeyVersion = "Tracking/Fusion/Version";
constexpr const char* kKeyMinVel = "Tracking/Fusion/MinVel";
constexpr const char* kKeyMaxVel = "Tracking/Fusion/MaxVel";
constexpr const char* kKeyExpGrowth = "Tracking/Fusion/ExpGrowth";
constexpr const char* kKeyMinFilter = "Tracking/Fusion/MinFilter";
constexpr const char* kKeyMaxFilter = "Tracking/Fusion/MaxFilter";
constexpr const char* kKeyRotLowPassFactor = "Tracking/PhaseSpace/RotLowPassFactor";

// Used when a key is absent from both settings layers; the default settings
// document gives its own values for most of them.
constexpr int32_t kAbsentVersion = 2;
constexpr float kAbsentMinVel = 0.05f;
constexpr float kAbsentMaxVel = 2.0f;
constexpr float kAbsentExpGrowth = 1.0f;
constexpr float kAbsentMinFilter = 0.001f;
constexpr float kAbsentMaxFilter = 50.0f;
constexpr float kAbsentRotLowPassFactor = 1.0f;

constexpr int32_t kVersionOpticalSmoothing = 1;
constexpr int32_t kVersionInertialYawCorrection = 2;

constexpr size_t kHistoryCapacity = 32;
// Clock offset change (ms) between steps that counts as the sources drifting apart.
constexpr int64_t kOutOfSyncLimitMs = 1000;

constexpr float kYawThresholdStartDeg = 10.0f;
constexpr float kYawThresholdCeilingDeg = 15.0f;
constexpr float kYawThresholdStepDeg = 1.0f;
// Below this turning speed about y (degrees per millisecond) the head counts as still.
constexpr float kStillTurnDegPerMs = 0.1f;
constexpr float kRadiansToDegrees = 180.0f / 3.14159265358979323846f;

float ReadFusionFloat(IVRSettings* settings, const char* key, float absent)
{
    float value = absent;
    if (settings != nullptr) {
        settings->GetFloat(key, &value);
    }
    return value;
}

// Writes a float setting back when it goes out of scope.
class FloatSettingRestore {
public:
    FloatSettingRestore(IVRSettings* settings, const char* key, float value)
        : settings_(settings), key_(key), value_(value)
    {
    }
    ~FloatSettingRestore()
    {
        if (settings_ != nullptr) {
            settings_->SetFloat(key_, value_);
        }
    }
    FloatSettingRestore(const FloatSettingRestore&) = delete;
    FloatSettingRestore& operator=(const FloatSettingRestore&) = delete;

private:
    IVRSettings* settings_;
    const char* key_;
    float value_;
};

}  // namespace

ImuPhaseSpaceFusion::ImuPhaseSpaceFusion(uint32_t rigidId, VRTrackingSystem* imu, VRTrackingSystem* phaseSpace,
                                         IVRSettings* settings)
    : rigidId_(rigidId),
      imu_(imu),
      phaseSpace_(phaseSpace),
      settings_(settings),
      version_(kAbsentVersion),
      yawThreshold_(kYawThresholdStartDeg),
      yawThresholdReset_(kYawThresholdStartDeg),
      yawThresholdCeiling_(kYawThresholdCeilingDeg)
{
    imuHistory_.reserve(kHistoryCapacity);
    opticalHistory_.reserve(kHistoryCapacity);
    if (settings_ != nullptr) {
        settings_->GetInt32(kKeyVersion, &version_);
    }
    if (version_ != kVersionOpticalSmoothing && version_ != kVersionInertialYawCorrection) {
        SdkLog(kLogCategory, LogLevel_Error, "%s", kMsgInvalidVersion);
    }
    // The inertial orientation already is the smooth signal; the optical one is only a reference.
    if (version_ == kVersionInertialYawCorrection && phaseSpace_ != nullptr) {
        phaseSpace_->SetHmdFilterEnabled(false);
    }
}

float ImuPhaseSpaceFusion::YawThreshold() const
{
    std::lock_guard lock(mutex_);
    return yawThreshold_;
}

bool ImuPhaseSpaceFusion::GetPose(Pose& pose)
{
    try {
        std::lock_guard lock(mutex_);
        if (version_ != kVersionOpticalSmoothing && version_ != kVersionInertialYawCorrection) {
            SdkLog(kLogCategory, LogLevel_Error, "%s", kMsgInvalidVersion);
            return false;
        }
        if (imu_ == nullptr || phaseSpace_ == nullptr) {
            return false;
        }
        return version_ == kVersionOpticalSmoothing ? StepVersion1(pose) : StepVersion2(pose);
    } catch (...) {
        return false;
    }
}

void ImuPhaseSpaceFusion::FetchHistories()
{
    const float configured = ReadFusionFloat(settings_, kKeyRotLowPassFactor, kAbsentRotLowPassFactor);
    if (smoothingFactor_ < 0.0f) {
        smoothingFactor_ = configured;
    }
    // The optical history is produced with the fusion's factor, then the configured one
    // returns, also when a source throws: the key is global.
    if (settings_ != nullptr) {
        settings_->SetFloat(kKeyRotLowPassFactor, smoothingFactor_);
    }
    const FloatSettingRestore restore(settings_, kKeyRotLowPassFactor, configured);
    imu_->GetPoseHistory(rigidId_, imuHistory_);
    phaseSpace_->GetPoseHistory(rigidId_, opticalHistory_);
}

bool ImuPhaseSpaceFusion::StepVersion1(Pose& pose)
{
    imuHistory_.clear();
    opticalHistory_.clear();
    FetchHistories();

    if (imuHistory_.empty() || opticalHistory_.empty()) {
        if (imuHistory_.empty() && opticalHistory_.empty()) {
            return false;
        }
        // One source is silent: repeat the last fused pose, stamped with the last
        // inertial time so that it does not look like a pose from the epoch.
        pose = Pose{};
        std::copy_n(lastOutput_.orientation, 4, pose.orientation);
        std::copy_n(lastOutput_.position, 3, pose.position);
        pose.timestamp = lastImuTimestamp_;
        return true;
    }

    const PoseSample& inertial = imuHistory_.back();
    const PoseSample& optical = opticalHistory_.back();
    const int64_t offset = static_cast<int64_t>(inertial.timestamp - optical.timestamp);
    if (std::llabs(offset - clockOffset_) > kOutOfSyncLimitMs) {
        ReportInfo("%s", kMsgOutOfSync);
    }
    clockOffset_ = offset;

    FusionSmoothingParams params;
    params.minVel = ReadFusionFloat(settings_, kKeyMinVel, kAbsentMinVel);
    params.maxVel = ReadFusionFloat(settings_, kKeyMaxVel, kAbsentMaxVel);
    params.expGrowth = ReadFusionFloat(settings_, kKeyExpGrowth, kAbsentExpGrowth);
    params.minFilter = ReadFusionFloat(settings_, kKeyMinFilter, kAbsentMinFilter);
    params.maxFilter = ReadFusionFloat(settings_, kKeyMaxFilter, kAbsentMaxFilter);
    smoothingFactor_ = FusionSmoothingFactor(FusionTurningSpeed(imuHistory_), params);

    std::copy_n(optical.orientation, 4, lastOutput_.orientation);
    std::copy_n(optical.position, 3, lastOutput_.position);
    lastImuTimestamp_ = inertial.timestamp;

    pose = Pose{};
    std::copy_n(lastOutput_.orientation, 4, pose.orientation);
    std::copy_n(lastOutput_.position, 3, pose.position);
    std::copy_n(inertial.angularVelocity, 3, pose.angularVelocity);
    FusionAngularAcceleration(imuHistory_, pose.angularAcceleration);
    std::copy_n(optical.velocity, 3, pose.velocity);
    std::copy_n(optical.acceleration, 3, pose.acceleration);
    pose.timestamp = inertial.timestamp;
    return true;
}

bool ImuPhaseSpaceFusion::StepVersion2(Pose& pose)
{
    Pose inertial;
    // Without an inertial pose there is nothing to fuse; an identity pose would be made up.
    if (!imu_->GetPose(rigidId_, inertial)) {
        return false;
    }
    Pose optical;
    const bool haveOptical = phaseSpace_->GetPose(rigidId_, optical);

    // Without an optical pose nothing may steer the inertial heading or move the position.
    if (haveOptical) {
        imu_->SetReferenceOrientation(optical.orientation[0], optical.orientation[1], optical.orientation[2],
                                      optical.orientation[3]);
    }
    if (std::fabs(inertial.angularVelocity[1] * kRadiansToDegrees) < kStillTurnDegPerMs) {
        if (haveOptical) {
            const float drift = YawDifferenceDegrees(inertial.orientation, optical.orientation);
            if (std::fabs(drift) > yawThreshold_) {
                imu_->SetYawCorrection(drift);
                yawThreshold_ = std::min(yawThreshold_ + kYawThresholdStepDeg, yawThresholdCeiling_);
            }
        }
    } else {
        // A fast turn needs no optical pose to tell that the head is not still.
        yawThreshold_ = yawThresholdReset_;
    }

    pose = inertial;
    float position[3];
    if (haveOptical && positionSeeded_) {
        DeadBandPosition(optical.position, lastOutput_.position, position);
    } else if (haveOptical) {
        // The dead band smooths moves from where the head was seen: halving the way from the
        // origin instead would show the head rising from the floor over the first frames.
        std::copy_n(optical.position, 3, position);
        positionSeeded_ = true;
    } else {
        std::copy_n(lastOutput_.position, 3, position);
    }
    std::copy_n(position, 3, pose.position);
    std::copy_n(pose.orientation, 4, lastOutput_.orientation);
    std::copy_n(position, 3, lastOutput_.position);
    return true;
}

}  // namespace qarnix
